/*
 * Plays the web page's part towards a running server: single HTTP requests on connections of their
 * own, and a WebSocket whose messages are fed to a page model. The WebSocket must be connected
 * before anything is sent or read. After that its reads make progress only while read_one runs the
 * I/O context on the caller's thread; finished reads queue their messages, and read_one hands them
 * to the model one at a time in order of arrival. The other waiting methods are loops around
 * read_one and judge by the model or by the recorded error.
 */
#include "tests/page_client/page_client.h"

#include <algorithm>
#include <cctype>

namespace test_support {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// The server is started before the thread enters run(), so the constructor returns with start()
// complete. The thread uses web_ through `this`, so the object must stay where it is.
ServingServer::ServingServer(server::Storage& storage, server::ServerSettings settings)
    : web_(std::make_unique<server::WebServer>(storage, std::move(settings))) {
    web_->start();
    runner_ = std::thread([this] { web_->run(); });
}

// stop() has to come first, because join() waits until run() returns. The join must happen before
// the members go: destroying a thread that is still joinable ends the program.
ServingServer::~ServingServer() {
    web_->stop();
    runner_.join();
}

// An IPv6 address holds colons itself, so it is put in brackets to set it apart from the port:
// "::1" with port 8080 gives "[::1]:8080".
std::string WebAddress::authority() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string WebAddress::origin() const { return "http://" + authority(); }

namespace {
// The host must be a numeric address, as no name is looked up; anything else throws, which
// http_request turns into status 0.
tcp::endpoint endpoint_of(const WebAddress& server) {
    return tcp::endpoint(net::ip::make_address(server.host), server.port);
}
}  // namespace

HttpAnswer http_request(const WebAddress& server, const HttpRequest& request) {
    HttpAnswer answer;
    try {
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(request.limit);
        stream.connect(endpoint_of(server));
        http::request<http::string_body> req{request.method, request.target, 11};
        req.set(http::field::host, server.authority());
        if (!request.cookie.empty()) req.set(http::field::cookie, request.cookie);
        if (!request.origin.empty()) req.set(http::field::origin, request.origin);
        if (!request.body.empty())
            req.set(http::field::content_type, "application/x-www-form-urlencoded");
        // These come after the fields above and replace any of the same name, so a test can send a
        // Host or Content-Type of its own. Content-Length is different: prepare_payload works it
        // out from the body afterwards.
        for (const auto& [name, value] : request.headers) req.set(name, value);
        req.body() = request.body;
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        res.body().reserve(1 << 16);
        http::response_parser<http::string_body> parser;
        // A body over 64 MiB (64 << 20 is 67108864 bytes) makes the read fail and so gives status
        // 0.
        parser.body_limit(64 << 20);
        http::read(stream, buffer, parser);
        res = parser.release();
        answer.status = static_cast<int>(res.result_int());
        answer.body = res.body();
        // When a header is repeated, the map keeps the last value, while the lookups below take
        // the first. A header that is absent gives an empty string there.
        for (const auto& field : res) {
            std::string name(field.name_string());
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            answer.headers[name] = std::string(field.value());
        }
        answer.cookie = std::string(res[http::field::set_cookie]);
        answer.retry_after = std::string(res[http::field::retry_after]);
        answer.type = std::string(res[http::field::content_type]);
        answer.location = std::string(res[http::field::location]);
    } catch (const std::exception&) {
        answer.status = 0;
    }
    return answer;
}

HttpAnswer sign_in(const WebAddress& server, const std::string& name, const std::string& password) {
    HttpRequest request;
    request.method = http::verb::post;
    request.target = "/api/sign-in";
    request.body = "name=" + name + "&password=" + password;
    request.origin = server.origin();
    return http_request(server, request);
}

// "id=abc; Path=/" gives "id=abc", ready to be sent back as a Cookie header. Without a semicolon
// the whole string is returned.
std::string cookie_value(const std::string& set_cookie) {
    return set_cookie.substr(0, set_cookie.find(';'));
}

int PageSocket::connect(const WebAddress& server, const std::string& cookie,
                        const std::string& origin, const std::string& target) {
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
    beast::get_lowest_layer(ws_).connect(endpoint_of(server), error);
    if (error) {
        failed = true;
        return 0;
    }
    // Has to be set before the handshake, which calls it to complete the request. It captures
    // copies because the stream keeps it after this call returns.
    ws_.set_option(websocket::stream_base::decorator([=](websocket::request_type& req) {
        if (!cookie.empty()) req.set(http::field::cookie, cookie);
        if (!origin.empty()) req.set(http::field::origin, origin);
    }));
    websocket::response_type res;
    ws_.handshake(res, server.authority(), target, error);
    // Lifts the deadline set above, which would otherwise also cut off later asynchronous reads;
    // read_one bounds its own waits.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::ping) ++pings;
    });
    ws_.binary(true);
    if (error && res.result_int() == 0) failed = true;
    return static_cast<int>(res.result_int());
}

void PageSocket::send(const std::string& message, bool binary) {
    ws_.binary(binary);
    beast::error_code ec;
    ws_.write(net::buffer(message), ec);
    if (ec) {
        error = ec;
        failed = true;
    }
}

// Messages already queued are handed out even after the connection has failed, since the queue is
// checked before the failure. When the limit passes, the pending read stays in place and its
// message goes to a later call.
bool PageSocket::read_one(std::chrono::milliseconds limit) {
    if (!reading_ && !failed && inbox_.empty()) start_read();
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (inbox_.empty() && !failed) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= give_up) break;
        // A context that has run out of work stays stopped until it is restarted, and run_one_for
        // would then return at once. One handler need not complete a message, hence the loop.
        ioc_.restart();
        ioc_.run_one_for(give_up - now);
    }
    if (inbox_.empty()) return false;
    last_ = std::move(inbox_.front());
    inbox_.pop_front();
    model.apply(last_);
    return true;
}

// Only one read may be pending on the stream, so the next starts from the handler of the last, and
// an error ends the chain. The buffer is emptied first because a read appends to it; otherwise
// each message would begin with the one before.
void PageSocket::start_read() {
    reading_ = true;
    ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
        reading_ = false;
        if (ec) {
            error = ec;
            failed = true;
            return;
        }
        inbox_.push_back(beast::buffers_to_string(buffer_.data()));
        buffer_.consume(buffer_.size());
        start_read();
    });
}

// Text that is already on the page counts at once, without a read. The limit covers all the reads
// together: if the first message takes 4 of 10 seconds, the next has 6 left.
bool PageSocket::read_until_text(const std::string& part, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (model.text().find(part) == std::string::npos) {
        const auto now = std::chrono::steady_clock::now();
        if (now > give_up ||
            !read_one(std::chrono::duration_cast<std::chrono::milliseconds>(give_up - now)))
            return false;
    }
    return true;
}

// `waits` is compared with the model's running count, not with the waits since this call, so after
// waiting for 1 the next wait is asked for as 2.
bool PageSocket::read_until_waiting(int waits, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (model.waits < waits) {
        const auto now = std::chrono::steady_clock::now();
        if (now > give_up ||
            !read_one(std::chrono::duration_cast<std::chrono::milliseconds>(give_up - now)))
            return false;
    }
    return true;
}

// Messages still on their way are applied to the model first, up to 1000 of them. Five seconds of
// silence end the loop with no error recorded, which gives 0.
int PageSocket::close_code() {
    for (int i = 0; i < 1000; ++i)
        if (!read_one(std::chrono::seconds(5))) break;
    if (error == websocket::error::closed) return ws_.reason().code;
    return error ? -1 : 0;
}

}  // namespace test_support
