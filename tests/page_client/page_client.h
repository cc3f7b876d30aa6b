// A client that acts as the course's web page, for tests and benchmarks of `course serve`:
// HTTP requests to a loopback server, sign-in, and the page's WebSocket with what the page
// makes of it (PageModel). Every wait is bounded, so that a server that says nothing fails a
// test instead of hanging it.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "server/web_server.h"
#include "tests/page_client/page_model.h"

namespace test_support {

// A web server serving on a thread of its own from construction until the object goes.
class ServingServer {
  public:
    ServingServer(server::Storage& storage, server::ServerSettings settings);
    ~ServingServer();  // stops the server and waits for its thread
    ServingServer(const ServingServer&) = delete;
    ServingServer& operator=(const ServingServer&) = delete;

    unsigned short port() const { return web_->port(); }
    std::size_t running_sessions() const { return web_->running_sessions(); }

  private:
    std::unique_ptr<server::WebServer> web_;
    std::thread runner_;
};

// A server on the loopback: its address as the page's origin and Host header give it.
struct WebAddress {
    std::string host = "127.0.0.1";
    unsigned short port = 0;
    std::string authority() const;  // "127.0.0.1:8080"
    std::string origin() const;     // "http://127.0.0.1:8080"
};

struct HttpAnswer {
    int status = 0;  // 0: no answer (the connection failed or timed out)
    std::string body, cookie, retry_after, type, location;
    std::map<std::string, std::string> headers;  // every header, by lower-case name
};

struct HttpRequest {
    boost::beast::http::verb method = boost::beast::http::verb::get;
    std::string target = "/";
    std::string body;    // sent as a form (application/x-www-form-urlencoded)
    std::string cookie;  // the Cookie header, if any
    std::string origin;  // the Origin header, if any
    std::map<std::string, std::string> headers;  // any others
    std::chrono::milliseconds limit = std::chrono::seconds(10);
};

// One request on its own connection. Never throws: a failure gives status 0.
HttpAnswer http_request(const WebAddress& server, const HttpRequest& request);

// Signs in from the page's own origin, as the page's form does.
HttpAnswer sign_in(const WebAddress& server, const std::string& name, const std::string& password);

// The "name=value" part of a Set-Cookie header (empty when there is none).
std::string cookie_value(const std::string& set_cookie);

// The page's side of a WebSocket, with every read bounded in time.
class PageSocket {
  public:
    // Connects; the handshake's HTTP status (101 when accepted, 0 when nothing answered).
    int connect(const WebAddress& server, const std::string& cookie, const std::string& origin,
                const std::string& target = "/ws");
    void send(const std::string& message, bool binary = true);
    // Reads one message and applies it to the model (false on a close, an error or after
    // `limit`). One read is kept in flight, so that pings are answered while the page reads.
    bool read_one(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads until the page's text holds `part` (or the connection ends, or `limit` passes).
    bool read_until_text(const std::string& part,
                         std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads until the page has been told `waits` times that the course waits for a key.
    bool read_until_waiting(int waits, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads until the connection closes; the close code (0 when it did not close in time, -1
    // when it failed without a close).
    int close_code();
    // The reason the server gave with its close (after close_code()).
    std::string close_reason() const { return std::string(ws_.reason().reason.c_str()); }
    // The last message read, as it came.
    const std::string& last_message() const { return last_; }

    PageModel model;
    int pings = 0;
    boost::beast::error_code error;
    bool failed = false;

  private:
    void start_read();

    boost::asio::io_context ioc_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_{ioc_};
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> inbox_;
    std::string last_;
    bool reading_ = false;
};

}  // namespace test_support
