// The web server over loopback: sign-in, the page's connection and its checks, printouts,
// paths, clients that say or read nothing, and a quiet connection kept open through a proxy.
#include "server/web_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <deque>
#include <thread>

#include "server/accounts.h"
#include "server/protocol.h"
#include "tests/server/page_model.h"
#include "tests/support/lesson_fixture.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

const std::filesystem::path kDemo = COURSE_BINARY_DIR "/courses/demo/course.toml";

struct Answer {
    int status = 0;
    std::string body, cookie, retry_after, type;
};

// A running server on a free loopback port with two learners.
class ServerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        storage = std::make_unique<server::Storage>(dir.path() / "server.db");
        alice = storage->add_learner(
            "alice", server::hash_password("alice-pw", server::HashStrength::minimum));
        bob = storage->add_learner("bob",
                                   server::hash_password("bob-pw", server::HashStrength::minimum));
        settings.port = 0;
        settings.course = {kDemo, 0.0, dir.path()};
        settings.hash_strength = server::HashStrength::minimum;
        settings.request_time_out = 500ms;
        settings.page_time_out = 600ms;
    }
    void start() {
        web = std::make_unique<server::WebServer>(*storage, settings);
        web->start();
        port = web->port();
        runner = std::thread([this] { web->run(); });
    }
    void TearDown() override {
        if (web) web->stop();
        if (runner.joinable()) runner.join();
        web.reset();
    }

    Answer request(http::verb method, const std::string& target, const std::string& body = "",
                   const std::string& cookie = "", const std::string& origin = "") {
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(10s);
        stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        http::request<http::string_body> req{method, target, 11};
        req.set(http::field::host, host());
        if (!cookie.empty()) req.set(http::field::cookie, cookie);
        if (!origin.empty()) req.set(http::field::origin, origin);
        if (!body.empty()) req.set(http::field::content_type, "application/x-www-form-urlencoded");
        req.body() = body;
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        return {static_cast<int>(res.result_int()), res.body(),
                std::string(res[http::field::set_cookie]),
                std::string(res[http::field::retry_after]),
                std::string(res[http::field::content_type])};
    }
    Answer sign_in(const std::string& name, const std::string& password) {
        return request(http::verb::post, "/api/sign-in", "name=" + name + "&password=" + password,
                       "", origin());
    }
    // The cookie header value for a signed-in learner.
    std::string cookie_of(const std::string& name, const std::string& password) {
        const Answer answer = sign_in(name, password);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.cookie.substr(0, answer.cookie.find(';'));
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    std::string origin() const { return "http://" + host(); }

    test_support::TempDir dir;
    std::unique_ptr<server::Storage> storage;
    std::int64_t alice = 0, bob = 0;
    server::ServerSettings settings;
    std::unique_ptr<server::WebServer> web;
    std::thread runner;
    unsigned short port = 0;
};

// The page's side of a WebSocket, with every read bounded in time.
struct PageSocket {
    net::io_context ioc;
    websocket::stream<beast::tcp_stream> ws{ioc};
    test_support::PageModel model;
    int pings = 0;
    beast::error_code error;

    // Connects; the handshake's HTTP status (101 when accepted).
    int connect(unsigned short port, const std::string& cookie, const std::string& origin) {
        beast::get_lowest_layer(ws).expires_after(10s);
        beast::get_lowest_layer(ws).connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        ws.set_option(websocket::stream_base::decorator([=](websocket::request_type& req) {
            if (!cookie.empty()) req.set(http::field::cookie, cookie);
            if (!origin.empty()) req.set(http::field::origin, origin);
        }));
        websocket::response_type res;
        ws.handshake(res, "127.0.0.1:" + std::to_string(port), "/ws", error);
        beast::get_lowest_layer(ws).expires_never();
        ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::ping) ++pings;
        });
        ws.binary(true);
        return static_cast<int>(res.result_int());
    }
    void send(const std::string& message, bool binary = true) {
        ws.binary(binary);
        ws.write(net::buffer(message));
    }
    // Reads one message (false on a close, an error or after `limit`). One read is kept in
    // flight, so that pings are answered while the page reads.
    bool read_one(std::chrono::milliseconds limit = 10s) {
        if (!reading && !failed && inbox.empty()) start_read();
        const auto give_up = std::chrono::steady_clock::now() + limit;
        while (inbox.empty() && !failed) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= give_up) break;
            ioc.restart();
            ioc.run_one_for(give_up - now);
        }
        if (inbox.empty()) return false;
        model.apply(inbox.front());
        inbox.pop_front();
        return true;
    }
    void start_read() {
        reading = true;
        ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
            reading = false;
            if (ec) {
                error = ec;
                failed = true;
                return;
            }
            inbox.push_back(beast::buffers_to_string(buffer.data()));
            buffer.consume(buffer.size());
            start_read();
        });
    }
    beast::flat_buffer buffer;
    std::deque<std::string> inbox;
    bool reading = false, failed = false;
    // Reads until the page's text holds `part` (or the connection ends, or 10 s pass).
    bool read_until_text(const std::string& part) {
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (model.text().find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() > give_up || !read_one()) return false;
        }
        return true;
    }
    bool read_until_waiting(int waits) {
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (model.waits < waits)
            if (std::chrono::steady_clock::now() > give_up || !read_one()) return false;
        return true;
    }
    // Reads until the connection closes; the close code (0 when it did not close in time).
    int close_code() {
        for (int i = 0; i < 1000; ++i)
            if (!read_one(5s)) break;
        if (error == websocket::error::closed) return ws.reason().code;
        return error ? -1 : 0;
    }
};

TEST_F(ServerFixture, SignInGivesAStrictHttpOnlyCookieAndWrongPasswordsAreRefused) {
    start();
    for (const auto& [name, password] : std::vector<std::pair<std::string, std::string>>{
             {"alice", "bob-pw"}, {"nobody", "alice-pw"}, {"ALICE", "alice-pw"}}) {
        const Answer refused = sign_in(name, password);
        EXPECT_EQ(refused.status, 401) << name << " / " << password;
        EXPECT_TRUE(refused.cookie.empty());
    }
    EXPECT_EQ(request(http::verb::post, "/api/sign-in", "name=alice").status, 400);
    const Answer signed_in = sign_in("alice", "alice-pw");
    ASSERT_EQ(signed_in.status, 200) << signed_in.body;
    EXPECT_TRUE(signed_in.cookie.starts_with("course_session=")) << signed_in.cookie;
    const std::string token = signed_in.cookie.substr(15, signed_in.cookie.find(';') - 15);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_NE(signed_in.cookie.find("; HttpOnly"), std::string::npos);
    EXPECT_NE(signed_in.cookie.find("; SameSite=Strict"), std::string::npos);
    EXPECT_EQ(signed_in.cookie.find("Secure"), std::string::npos) << "not over TLS";
    const std::string cookie = "course_session=" + token;
    EXPECT_EQ(request(http::verb::get, "/api/me", "", cookie).body, "{\"name\": \"alice\"}");
    EXPECT_EQ(request(http::verb::get, "/api/me").status, 401);
    EXPECT_EQ(
        request(http::verb::get, "/api/me", "", "course_session=" + std::string(64, '0')).status,
        401);
    EXPECT_EQ(sign_in("alice", "alice-pw").cookie.find(token), std::string::npos)
        << "a new token each time";
    EXPECT_EQ(request(http::verb::post, "/api/sign-in", "name=alice&password=alice-pw", "",
                      "http://elsewhere.example")
                  .status,
              403)
        << "a sign-in from another site's page";
    // A new password signs the learner out.
    storage->set_password_hash("alice",
                               server::hash_password("new", server::HashStrength::minimum));
    EXPECT_EQ(request(http::verb::get, "/api/me", "", cookie).status, 401);
    // Signing out ends the token.
    const std::string bob_cookie = cookie_of("bob", "bob-pw");
    EXPECT_EQ(request(http::verb::post, "/api/sign-out", "", bob_cookie, origin()).status, 200);
    EXPECT_EQ(request(http::verb::get, "/api/me", "", bob_cookie).status, 401);
}

TEST_F(ServerFixture, CookiesAreSecureBehindATlsProxy) {
    settings.behind_tls_proxy = true;
    start();
    const Answer signed_in = request(http::verb::post, "/api/sign-in",
                                     "name=alice&password=alice-pw", "", "https://" + host());
    ASSERT_EQ(signed_in.status, 200);
    EXPECT_NE(signed_in.cookie.find("; Secure"), std::string::npos) << signed_in.cookie;
}

TEST_F(ServerFixture, FailedSignInsAreSlowedEvenWhenTheRightPasswordFollows) {
    start();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sign_in("alice", "guess" + std::to_string(i)).status, 401) << i;
    const Answer slowed = sign_in("alice", "alice-pw");
    EXPECT_EQ(slowed.status, 429) << slowed.body;
    EXPECT_FALSE(slowed.retry_after.empty());
    EXPECT_TRUE(slowed.cookie.empty());
    EXPECT_EQ(sign_in("bob", "bob-pw").status, 429) << "the same address is slowed for any name";
}

TEST_F(ServerFixture, ThePageConnectionNeedsASignInAndThePagesOwnOrigin) {
    start();
    const std::string cookie = cookie_of("alice", "alice-pw");
    EXPECT_EQ(PageSocket().connect(port, "", origin()), 401);
    EXPECT_EQ(PageSocket().connect(port, "course_session=" + std::string(64, 'a'), origin()), 401);
    EXPECT_EQ(PageSocket().connect(port, cookie, "http://evil.example"), 403);
    EXPECT_EQ(PageSocket().connect(port, cookie, ""), 403);
    PageSocket page;
    ASSERT_EQ(page.connect(port, cookie, origin()), 101);
    page.send(server::wire::page_hello());
    ASSERT_TRUE(page.read_until_text("CALL PHASES"));
    EXPECT_TRUE(page.model.has_hello);
}

TEST_F(ServerFixture, ALearnerReachesOnlyTheirOwnPrintoutsAndRun) {
    start();
    const std::string pdf = "%PDF-1.4 alice's report";
    const std::string id = storage->add_printout(alice, "demo", pdf);
    const std::string alice_cookie = cookie_of("alice", "alice-pw"),
                      bob_cookie = cookie_of("bob", "bob-pw");
    const Answer own = request(http::verb::get, "/printouts/" + id + ".pdf", "", alice_cookie);
    EXPECT_EQ(own.status, 200);
    EXPECT_EQ(own.body, pdf);
    EXPECT_EQ(own.type, "application/pdf");
    EXPECT_EQ(request(http::verb::get, "/printouts/" + id + ".pdf", "", bob_cookie).status, 404);
    EXPECT_EQ(request(http::verb::get, "/printouts/" + id + ".pdf").status, 401);
    EXPECT_EQ(request(http::verb::get, "/api/printouts", "", bob_cookie).body, "[]");
    EXPECT_NE(request(http::verb::get, "/api/printouts", "", alice_cookie).body.find(id),
              std::string::npos);

    // Each learner's page shows their own run: bob's keys do not reach alice's screen.
    PageSocket alice_page, bob_page;
    ASSERT_EQ(alice_page.connect(port, alice_cookie, origin()), 101);
    ASSERT_EQ(bob_page.connect(port, bob_cookie, origin()), 101);
    alice_page.send(server::wire::page_hello());
    bob_page.send(server::wire::page_hello());
    ASSERT_TRUE(alice_page.read_until_waiting(1));
    ASSERT_TRUE(bob_page.read_until_waiting(1));
    const std::string alice_screen = alice_page.model.text();
    int waits = 1;
    for (const char* key : {" ", " ", "1"}) {  // past the introduction to phase one
        bob_page.send(server::wire::key_message(key));
        ASSERT_TRUE(bob_page.read_until_waiting(++waits)) << key;
    }
    EXPECT_NE(bob_page.model.text(), alice_screen);
    EXPECT_FALSE(alice_page.read_one(300ms)) << "alice's page got nothing from bob's key";
    EXPECT_EQ(web->running_sessions(), 2u);
}

TEST_F(ServerFixture, PathsOutsideThePagesFilesAreNotFound) {
    start();
    EXPECT_EQ(request(http::verb::get, "/").status, 200);
    EXPECT_EQ(request(http::verb::get, "/page.js").type, "text/javascript; charset=utf-8");
    for (const char* path :
         {"/../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/page.js/../../server.db", "//etc/passwd",
          "/server/page/page.js", "/index.html%00.js", "/api/../page.js",
          "/printouts/../../server.db"}) {
        const Answer answer = request(http::verb::get, path);
        EXPECT_TRUE(answer.status == 404 || answer.status == 401) << path << ": " << answer.status;
        EXPECT_EQ(answer.body.find("SQLite"), std::string::npos) << path;
    }
    EXPECT_EQ(request(http::verb::post, "/page.js", "x=1").status, 405);
}

TEST_F(ServerFixture, BadPageMessagesCloseTheConnectionWithACodeAndKeepTheSession) {
    start();
    const std::string cookie = cookie_of("alice", "alice-pw");
    {
        PageSocket page;
        ASSERT_EQ(page.connect(port, cookie, origin()), 101);
        page.send(server::wire::page_hello());
        ASSERT_TRUE(page.read_until_waiting(1));
        page.send(server::wire::key_message(" "));  // the run goes on to its next screen
        ASSERT_TRUE(page.read_until_waiting(2));
    }
    const std::string after_key = [&] {
        PageSocket page;
        page.connect(port, cookie, origin());
        page.send(server::wire::page_hello());
        page.read_until_waiting(1);
        return page.model.text();
    }();
    struct Case {
        std::string message;
        bool binary, hello_first;
        int code;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"hello", false, true, 1003, "a text message"},
        {std::string(1000, '\x82'), true, true, 1009, "an oversized message"},
        {"\x82\x05"
         "a",
         true, true, 1002, "a malformed message"},
        {server::wire::key_message(std::string("\0\x01", 2)), true, true, 1003,
         "an unknown key code"},
        {std::string("\x42\x00", 2), true, true, 1003, "an unexpected record"},
        {server::wire::key_message(" "), true, false, 1002, "a key before the hello"},
        {server::wire::page_hello(7), true, false, 4002, "a page of another version"},
        {server::wire::page_hello() + server::wire::page_hello(), true, false, 1002, "hello twice"},
    };
    for (const Case& c : cases) {
        PageSocket page;
        ASSERT_EQ(page.connect(port, cookie, origin()), 101) << c.what;
        if (c.hello_first) {
            page.send(server::wire::page_hello());
            ASSERT_TRUE(page.read_until_waiting(1)) << c.what;
        }
        page.send(c.message, c.binary);
        EXPECT_EQ(page.close_code(), c.code) << c.what;
    }
    // The session is the one from before: its screen is the one after the key.
    PageSocket page;
    ASSERT_EQ(page.connect(port, cookie, origin()), 101);
    page.send(server::wire::page_hello());
    ASSERT_TRUE(page.read_until_waiting(1));
    EXPECT_EQ(page.model.text(), after_key);
    EXPECT_EQ(web->running_sessions(), 1u);
}

TEST_F(ServerFixture, AClientThatSaysNothingIsCutOff) {
    start();
    net::io_context ioc;
    tcp::socket socket(ioc);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    char byte;
    beast::error_code ec;
    bool done = false;
    socket.async_read_some(net::buffer(&byte, 1), [&](beast::error_code e, std::size_t) {
        ec = e;
        done = true;
    });
    ioc.run_for(10s);
    ASSERT_TRUE(done) << "the server kept a silent connection open";
    EXPECT_EQ(ec, net::error::eof);
}

TEST_F(ServerFixture, APageThatAnswersNothingIsCutOffAndItsSessionKept) {
    start();
    const std::string cookie = cookie_of("alice", "alice-pw");
    PageSocket silent;
    ASSERT_EQ(silent.connect(port, cookie, origin()), 101);
    silent.send(server::wire::page_hello());
    std::this_thread::sleep_for(settings.page_time_out * 3);  // neither reads nor answers pings
    EXPECT_NE(silent.close_code(), 0) << "the connection was not closed";
    EXPECT_EQ(web->running_sessions(), 1u);
    PageSocket page;
    ASSERT_EQ(page.connect(port, cookie, origin()), 101);
    page.send(server::wire::page_hello());
    EXPECT_TRUE(page.read_until_text("CALL PHASES"));
}

// A proxy that drops a connection when nothing has passed either way for `idle`, as proxies
// in front of web servers do.
class IdleDroppingProxy {
  public:
    IdleDroppingProxy(unsigned short target, std::chrono::milliseconds idle)
        : target_(target),
          idle_(idle),
          acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            client_.emplace(std::move(socket));
            server_.emplace(ioc_);
            server_->connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), target_));
            relay(*client_, *server_, up_);
            relay(*server_, *client_, down_);
            arm();
        });
        thread_ = std::thread([this] { ioc_.run_for(30s); });
    }
    ~IdleDroppingProxy() {
        net::post(ioc_, [this] { ioc_.stop(); });
        thread_.join();
    }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    bool dropped() const { return dropped_; }

  private:
    void relay(tcp::socket& from, tcp::socket& to, std::array<char, 65536>& buffer) {
        from.async_read_some(net::buffer(buffer), [&, this](beast::error_code ec, std::size_t n) {
            if (ec) return;
            arm();
            net::write(to, net::buffer(buffer.data(), n), ec);
            if (!ec) relay(from, to, buffer);
        });
    }
    void arm() {
        timer_.expires_after(idle_);
        timer_.async_wait([this](beast::error_code ec) {
            if (ec) return;
            dropped_ = true;
            client_->close();
            server_->close();
        });
    }

    unsigned short target_;
    std::chrono::milliseconds idle_;
    net::io_context ioc_;
    tcp::acceptor acceptor_;
    net::steady_timer timer_{ioc_};
    std::optional<tcp::socket> client_, server_;
    std::array<char, 65536> up_{}, down_{};
    std::atomic<bool> dropped_ = false;
    std::thread thread_;
};

TEST_F(ServerFixture, PingsKeepAQuietConnectionOpenThroughAProxyThatDropsIdleOnes) {
    settings.page_time_out = 400ms;  // pings after 200 ms of quiet
    start();
    const std::string cookie = cookie_of("alice", "alice-pw");
    IdleDroppingProxy proxy(port, 700ms);
    PageSocket page;
    ASSERT_EQ(
        page.connect(proxy.port(), cookie, "http://127.0.0.1:" + std::to_string(proxy.port())),
        101);
    page.send(server::wire::page_hello());
    ASSERT_TRUE(page.read_until_waiting(1));
    // The learner reads the screen for a while: nothing but pings and their answers pass.
    EXPECT_FALSE(page.read_one(2500ms)) << "no message came";
    EXPECT_FALSE(proxy.dropped());
    EXPECT_GE(page.pings, 5);
    page.send(server::wire::key_message(" "));
    EXPECT_TRUE(page.read_until_waiting(2)) << "the same connection still works";
}

}  // namespace
