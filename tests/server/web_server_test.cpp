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
#include "server/csrf.h"
#include "server/protocol.h"
#include "tests/page_client/page_client.h"
#include "tests/support/lesson_fixture.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// COURSE_BINARY_DIR must be a macro that expands to a string literal, since the path is formed by
// joining two adjacent literals at compile time.
const std::filesystem::path kDemo = COURSE_BINARY_DIR "/courses/demo/course.toml";

using test_support::HttpAnswer;
using test_support::PageSocket;

// A running server on a free loopback port with two learners.
class ServerFixture : public ::testing::Test {
  protected:
    // Prepares storage and settings but does not start the server, so that a test can still change
    // `settings` before it calls start().
    void SetUp() override {
        storage = std::make_unique<server::Storage>(dir.path() / "server.db");
        alice = storage->add_learner(
            "alice", server::hash_password("alice-pw", server::HashStrength::minimum));
        bob = storage->add_learner("bob",
                                   server::hash_password("bob-pw", server::HashStrength::minimum));
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // start() reads back the one chosen.
        settings.port = 0;
        settings.course = {kDemo, 0.0, dir.path()};
        settings.hash_strength = server::HashStrength::minimum;
        // Both limits are well under a second so that the tests which wait for a cut-off stay
        // quick.
        settings.request_time_out = 500ms;
        settings.page_time_out = 600ms;
    }
    // Call it once the settings are final. Until it has run, `port` is 0 and address(), host() and
    // origin() name no usable server.
    void start() {
        web = std::make_unique<test_support::ServingServer>(*storage, settings);
        port = web->port();
    }
    // Stops the server while the storage it was given still exists.
    void TearDown() override { web.reset(); }

    HttpAnswer request(http::verb method, const std::string& target, const std::string& body = "",
                       const std::string& cookie = "", const std::string& origin = "") {
        test_support::HttpRequest req;
        req.method = method;
        req.target = target;
        req.body = body;
        req.cookie = cookie;
        req.origin = origin;
        return test_support::http_request(address(), req);
    }
    HttpAnswer sign_in(const std::string& name, const std::string& password) {
        return test_support::sign_in(address(), name, password);
    }
    // The cookie header value for a signed-in learner.
    std::string cookie_of(const std::string& name, const std::string& password) {
        // The check is an EXPECT because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a string. After a failed sign-in the test therefore
        // goes on with whatever cookie came back.
        const HttpAnswer answer = sign_in(name, password);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return test_support::cookie_value(answer.cookie);
    }
    test_support::WebAddress address() const { return {"127.0.0.1", port}; }
    std::string host() const { return address().authority(); }
    std::string origin() const { return address().origin(); }

    // Declared first and so destroyed last: the database file lives in this directory and must be
    // closed before the directory goes.
    test_support::TempDir dir;
    std::unique_ptr<server::Storage> storage;
    std::int64_t alice = 0, bob = 0;
    server::ServerSettings settings;
    std::unique_ptr<test_support::ServingServer> web;
    unsigned short port = 0;
};

TEST_F(ServerFixture, SignInGivesAStrictHttpOnlyCookieAndWrongPasswordsAreRefused) {
    start();
    // One case each for another learner's password, an unknown name and a name in the wrong case.
    // Keep the list short: failures count against the address, and the slow-down test below is
    // refused after four, which would make the good sign-in that follows fail.
    for (const auto& [name, password] : std::vector<std::pair<std::string, std::string>>{
             {"alice", "bob-pw"}, {"nobody", "alice-pw"}, {"ALICE", "alice-pw"}}) {
        const HttpAnswer refused = sign_in(name, password);
        EXPECT_EQ(refused.status, 401) << name << " / " << password;
        EXPECT_TRUE(refused.cookie.empty());
    }
    EXPECT_EQ(request(http::verb::post, "/api/sign-in", "name=alice").status, 400);
    const HttpAnswer signed_in = sign_in("alice", "alice-pw");
    ASSERT_EQ(signed_in.status, 200) << signed_in.body;
    EXPECT_TRUE(signed_in.cookie.starts_with("course_session=")) << signed_in.cookie;
    // "course_session=" is 15 characters long, so the token runs from index 15 up to the first
    // semicolon, where the cookie's attributes begin.
    const std::string token = signed_in.cookie.substr(15, signed_in.cookie.find(';') - 15);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_NE(signed_in.cookie.find("; HttpOnly"), std::string::npos);
    EXPECT_NE(signed_in.cookie.find("; SameSite=Strict"), std::string::npos);
    EXPECT_EQ(signed_in.cookie.find("Secure"), std::string::npos) << "not over TLS";
    const std::string cookie = "course_session=" + token;
    // The whole body is compared, so field order and spacing count too. The request token is
    // derived from the bare session token, without the cookie's name.
    EXPECT_EQ(request(http::verb::get, "/api/me", "", cookie).body,
              "{\"name\": \"alice\", \"role\": \"learner\", \"page\": \"/\", "
              "\"request_token\": \"" +
                  server::request_token(token) + "\"}");
    EXPECT_EQ(request(http::verb::get, "/api/me").status, 401);
    // Has the length of a real token but was not issued by the server, so the refusal must come
    // from looking it up and not from its shape.
    EXPECT_EQ(
        request(http::verb::get, "/api/me", "", "course_session=" + std::string(64, '0')).status,
        401);
    EXPECT_EQ(sign_in("alice", "alice-pw").cookie.find(token), std::string::npos)
        << "a new token each time";
    // The name and password are right here, so the foreign origin alone causes the 403.
    EXPECT_EQ(request(http::verb::post, "/api/sign-in", "name=alice&password=alice-pw", "",
                      "http://elsewhere.example")
                  .status,
              403)
        << "a sign-in from another site's page";
    // A new password signs the learner out.
    storage->set_password_hash("alice",
                               server::hash_password("new", server::HashStrength::minimum));
    // This same cookie was accepted above, so the refusal shows that changing the stored hash
    // ended a session already open.
    EXPECT_EQ(request(http::verb::get, "/api/me", "", cookie).status, 401);
    // Signing out ends the token.
    const std::string bob_cookie = cookie_of("bob", "bob-pw");
    // Built by hand because request() has no way to set the extra header that carries the request
    // token.
    test_support::HttpRequest sign_out;
    sign_out.method = http::verb::post;
    sign_out.target = "/api/sign-out";
    sign_out.cookie = bob_cookie;
    sign_out.origin = origin();
    sign_out.headers["X-Request-Token"] = server::request_token(bob_cookie.substr(15));
    EXPECT_EQ(test_support::http_request(address(), sign_out).status, 200);
    EXPECT_EQ(request(http::verb::get, "/api/me", "", bob_cookie).status, 401);
}

// The test itself speaks plain HTTP. With the setting on, the server takes the https form of its
// own address as the page's origin and marks the cookie Secure.
TEST_F(ServerFixture, CookiesAreSecureBehindATlsProxy) {
    settings.behind_tls_proxy = true;
    start();
    const HttpAnswer signed_in = request(http::verb::post, "/api/sign-in",
                                         "name=alice&password=alice-pw", "", "https://" + host());
    ASSERT_EQ(signed_in.status, 200);
    EXPECT_NE(signed_in.cookie.find("; Secure"), std::string::npos) << signed_in.cookie;
}

TEST_F(ServerFixture, FailedSignInsAreSlowedEvenWhenTheRightPasswordFollows) {
    start();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sign_in("alice", "guess" + std::to_string(i)).status, 401) << i;
    // The fifth attempt carries the right password, yet it gets 429 and no cookie: the slow-down
    // is decided regardless of whether the password would have matched.
    const HttpAnswer slowed = sign_in("alice", "alice-pw");
    EXPECT_EQ(slowed.status, 429) << slowed.body;
    EXPECT_FALSE(slowed.retry_after.empty());
    EXPECT_TRUE(slowed.cookie.empty());
    EXPECT_EQ(sign_in("bob", "bob-pw").status, 429) << "the same address is slowed for any name";
}

// connect() gives the HTTP status of the upgrade request: 101 means the WebSocket is open,
// anything else is a refusal. A missing or unknown session gives 401; a good session with a
// foreign or absent origin gives 403.
TEST_F(ServerFixture, ThePageConnectionNeedsASignInAndThePagesOwnOrigin) {
    start();
    const std::string cookie = cookie_of("alice", "alice-pw");
    EXPECT_EQ(PageSocket().connect(address(), "", origin()), 401);
    EXPECT_EQ(PageSocket().connect(address(), "course_session=" + std::string(64, 'a'), origin()),
              401);
    // Browsers do not apply the same-origin rule to WebSockets, so the server has to compare the
    // Origin header itself, even when the cookie is good.
    EXPECT_EQ(PageSocket().connect(address(), cookie, "http://evil.example"), 403);
    EXPECT_EQ(PageSocket().connect(address(), cookie, ""), 403);
    PageSocket page;
    ASSERT_EQ(page.connect(address(), cookie, origin()), 101);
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
    const HttpAnswer own = request(http::verb::get, "/printouts/" + id + ".pdf", "", alice_cookie);
    EXPECT_EQ(own.status, 200);
    EXPECT_EQ(own.body, pdf);
    EXPECT_EQ(own.type, "application/pdf");
    // The answer is 404 and not 403, so bob cannot tell from it that a printout with this id
    // exists.
    EXPECT_EQ(request(http::verb::get, "/printouts/" + id + ".pdf", "", bob_cookie).status, 404);
    EXPECT_EQ(request(http::verb::get, "/printouts/" + id + ".pdf").status, 401);
    EXPECT_EQ(request(http::verb::get, "/api/printouts", "", bob_cookie).body, "[]");
    EXPECT_NE(request(http::verb::get, "/api/printouts", "", alice_cookie).body.find(id),
              std::string::npos);

    // Each learner's page shows their own run: bob's keys do not reach alice's screen.
    PageSocket alice_page, bob_page;
    ASSERT_EQ(alice_page.connect(address(), alice_cookie, origin()), 101);
    ASSERT_EQ(bob_page.connect(address(), bob_cookie, origin()), 101);
    alice_page.send(server::wire::page_hello());
    bob_page.send(server::wire::page_hello());
    ASSERT_TRUE(alice_page.read_until_waiting(1));
    ASSERT_TRUE(bob_page.read_until_waiting(1));
    const std::string alice_screen = alice_page.model.text();
    // Counts the times bob's run has stopped for input. Each key is sent only after the previous
    // wait has arrived, so the three keys bring the count to 2, 3 and 4.
    int waits = 1;
    for (const char* key : {" ", " ", "1"}) {  // past the introduction to phase one
        bob_page.send(server::wire::key_message(key));
        ASSERT_TRUE(bob_page.read_until_waiting(++waits)) << key;
    }
    EXPECT_NE(bob_page.model.text(), alice_screen);
    EXPECT_FALSE(alice_page.read_one(300ms)) << "alice's page got nothing from bob's key";
    // One run for each learner, although both pages are connected to the same server.
    EXPECT_EQ(web->running_sessions(), 2u);
}

TEST_F(ServerFixture, PathsOutsideThePagesFilesAreNotFound) {
    start();
    EXPECT_EQ(request(http::verb::get, "/").status, 200);
    EXPECT_EQ(request(http::verb::get, "/page.js").type, "text/javascript; charset=utf-8");
    // Covers plain and percent-encoded parent steps, a double slash, a source-tree path, an
    // encoded NUL and steps out of the /api and /printouts prefixes.
    for (const char* path :
         {"/../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/page.js/../../server.db", "//etc/passwd",
          "/server/page/page.js", "/index.html%00.js", "/api/../page.js",
          "/printouts/../../server.db"}) {
        const HttpAnswer answer = request(http::verb::get, path);
        // Either status will do: the requests carry no cookie, so a path under a prefix that needs
        // a sign-in may be refused before it is looked up.
        EXPECT_TRUE(answer.status == 404 || answer.status == 401) << path << ": " << answer.status;
        // An SQLite database file begins with the text "SQLite format 3", so finding that word
        // would mean server.db had been sent.
        EXPECT_EQ(answer.body.find("SQLite"), std::string::npos) << path;
    }
    // The file exists, so the refusal is about the method (405) and not the path (404).
    EXPECT_EQ(request(http::verb::post, "/page.js", "x=1").status, 405);
}

TEST_F(ServerFixture, BadPageMessagesCloseTheConnectionWithACodeAndKeepTheSession) {
    start();
    const std::string cookie = cookie_of("alice", "alice-pw");
    {
        // The inner scope destroys this page at its end, so the connection is gone while the run
        // stays at its second screen.
        PageSocket page;
        ASSERT_EQ(page.connect(address(), cookie, origin()), 101);
        page.send(server::wire::page_hello());
        ASSERT_TRUE(page.read_until_waiting(1));
        page.send(server::wire::key_message(" "));  // the run goes on to its next screen
        ASSERT_TRUE(page.read_until_waiting(2));
    }
    // Reconnects and records the screen the kept run shows, for comparison at the end. The wait
    // count belongs to the page, not the run, so a new page waits for 1 again. No ASSERT is
    // possible in a lambda that returns a string.
    const std::string after_key = [&] {
        PageSocket page;
        page.connect(address(), cookie, origin());
        page.send(server::wire::page_hello());
        page.read_until_waiting(1);
        return page.model.text();
    }();
    // `hello_first` is false where the message under test must itself be the first one on the
    // connection.
    struct Case {
        std::string message;
        bool binary, hello_first;
        int code;
        const char* what;
    };
    // 1002, 1003 and 1009 are the standard WebSocket codes for a protocol error, unsupported data
    // and a message too big; 4002 is from the range left to applications. "\x82\x05" and "a" are
    // separate literals because the hex escape would otherwise swallow the a, and strings holding
    // a zero byte are given their length because the literal would end there.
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
    // Each case opens a new connection with the same cookie, so the session has to outlive every
    // one of these closes for the checks after the loop to hold.
    for (const Case& c : cases) {
        PageSocket page;
        ASSERT_EQ(page.connect(address(), cookie, origin()), 101) << c.what;
        if (c.hello_first) {
            page.send(server::wire::page_hello());
            ASSERT_TRUE(page.read_until_waiting(1)) << c.what;
        }
        page.send(c.message, c.binary);
        EXPECT_EQ(page.close_code(), c.code) << c.what;
    }
    // The session is the one from before: its screen is the one after the key.
    PageSocket page;
    ASSERT_EQ(page.connect(address(), cookie, origin()), 101);
    page.send(server::wire::page_hello());
    ASSERT_TRUE(page.read_until_waiting(1));
    EXPECT_EQ(page.model.text(), after_key);
    // Eleven connections have been opened by now, all with one cookie, and they must have shared a
    // single session.
    EXPECT_EQ(web->running_sessions(), 1u);
}

// Uses a bare TCP socket that sends no byte at all, so the server's request time-out of 500 ms is
// what has to end the connection.
TEST_F(ServerFixture, AClientThatSaysNothingIsCutOff) {
    start();
    net::io_context ioc;
    tcp::socket socket(ioc);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    char byte;
    beast::error_code ec;
    bool done = false;
    // The read is asynchronous so that run_for can bound it; a blocking read would hang the test
    // if the server never closed. run_for returns as soon as the handler has run, so the 10 s are
    // spent only on failure.
    socket.async_read_some(net::buffer(&byte, 1), [&](beast::error_code e, std::size_t) {
        ec = e;
        done = true;
    });
    ioc.run_for(10s);
    ASSERT_TRUE(done) << "the server kept a silent connection open";
    // End of file means the server closed the connection in an orderly way; a reset would show up
    // as a different error.
    EXPECT_EQ(ec, net::error::eof);
}

TEST_F(ServerFixture, APageThatAnswersNothingIsCutOffAndItsSessionKept) {
    start();
    const std::string cookie = cookie_of("alice", "alice-pw");
    PageSocket silent;
    ASSERT_EQ(silent.connect(address(), cookie, origin()), 101);
    silent.send(server::wire::page_hello());
    // Three times the 600 ms limit is 1.8 s, which leaves room for a slow machine.
    std::this_thread::sleep_for(settings.page_time_out * 3);  // neither reads nor answers pings
    EXPECT_NE(silent.close_code(), 0) << "the connection was not closed";
    // Only the connection was dropped; the run is still there for the next page to join.
    EXPECT_EQ(web->running_sessions(), 1u);
    PageSocket page;
    ASSERT_EQ(page.connect(address(), cookie, origin()), 101);
    page.send(server::wire::page_hello());
    EXPECT_TRUE(page.read_until_text("CALL PHASES"));
}

// A proxy that drops a connection when nothing has passed either way for `idle`, as proxies
// in front of web servers do.
class IdleDroppingProxy {
  public:
    // Relays a single connection, since the accept is not repeated. The accept is queued before
    // the thread starts because run_for would return at once with no work pending. All handlers
    // run on that one thread, so sockets, buffers and timer need no lock.
    IdleDroppingProxy(unsigned short target, std::chrono::milliseconds idle)
        : target_(target),
          idle_(idle),
          acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            client_.emplace(std::move(socket));
            server_.emplace(ioc_);
            server_->connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), target_));
            // Reads are pending in both directions at the same time, so each direction needs its
            // own buffer.
            relay(*client_, *server_, up_);
            relay(*server_, *client_, down_);
            arm();
        });
        thread_ = std::thread([this] { ioc_.run_for(30s); });
    }
    // The thread must be joined before the members its handlers use are destroyed. If the 30 s
    // have already passed, the posted stop is not run and the join returns directly.
    ~IdleDroppingProxy() {
        net::post(ioc_, [this] { ioc_.stop(); });
        thread_.join();
    }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    bool dropped() const { return dropped_; }

  private:
    // Passes on one chunk, then calls itself for the next. The next read starts only after the
    // write has finished, so the buffer is never overwritten while it is being sent.
    void relay(tcp::socket& from, tcp::socket& to, std::array<char, 65536>& buffer) {
        from.async_read_some(net::buffer(buffer), [&, this](beast::error_code ec, std::size_t n) {
            if (ec) return;
            arm();
            net::write(to, net::buffer(buffer.data(), n), ec);
            if (!ec) relay(from, to, buffer);
        });
    }
    // Starts the idle time afresh. Setting a new expiry cancels the pending wait, whose handler
    // then gets an error and returns, so the drop happens only after `idle_` has passed with no
    // call from either direction.
    void arm() {
        timer_.expires_after(idle_);
        timer_.async_wait([this](beast::error_code ec) {
            if (ec) return;
            dropped_ = true;
            // Closing both sockets also fails their pending reads, which ends the two relays.
            client_->close();
            server_->close();
        });
    }

    unsigned short target_;
    std::chrono::milliseconds idle_;
    net::io_context ioc_;
    tcp::acceptor acceptor_;
    net::steady_timer timer_{ioc_};
    // Optional because the sockets do not exist until a client has been accepted.
    std::optional<tcp::socket> client_, server_;
    std::array<char, 65536> up_{}, down_{};
    // Atomic because the proxy's thread sets it while the test's thread reads it.
    std::atomic<bool> dropped_ = false;
    // Started in the constructor's body, when all the other members are ready for its handlers.
    std::thread thread_;
};

TEST_F(ServerFixture, PingsKeepAQuietConnectionOpenThroughAProxyThatDropsIdleOnes) {
    // Must be set before start(), and low enough that the pings come well within the proxy's 700
    // ms.
    settings.page_time_out = 400ms;  // pings after 200 ms of quiet
    start();
    const std::string cookie = cookie_of("alice", "alice-pw");
    IdleDroppingProxy proxy(port, 700ms);
    PageSocket page;
    // The origin is built from the proxy's port, as a browser that loaded the page through the
    // proxy would send it.
    const test_support::WebAddress through_proxy{"127.0.0.1", proxy.port()};
    ASSERT_EQ(page.connect(through_proxy, cookie, through_proxy.origin()), 101);
    page.send(server::wire::page_hello());
    ASSERT_TRUE(page.read_until_waiting(1));
    // The learner reads the screen for a while: nothing but pings and their answers pass.
    EXPECT_FALSE(page.read_one(2500ms)) << "no message came";
    EXPECT_FALSE(proxy.dropped());
    // At one ping for each 200 ms of quiet, 2.5 s has room for about twelve; asking for five
    // allows for a slow machine.
    EXPECT_GE(page.pings, 5);
    page.send(server::wire::key_message(" "));
    EXPECT_TRUE(page.read_until_waiting(2)) << "the same connection still works";
}

}  // namespace
