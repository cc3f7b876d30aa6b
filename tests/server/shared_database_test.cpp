// Servers sharing one database, on SQLite and PostgreSQL alike: a sign-in made on one is
// honoured by the other and after a restart, expires when idle or old, and ends everywhere at
// sign-out; a learner's running session lives on one server, and opening the course on
// another ends the first.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/accounts.h"
#include "server/protocol.h"
#include "server/web_server.h"
#include "tests/page_client/page_client.h"
#include "tests/server/storage_backends.h"
#include "tests/support/case_names.h"

namespace {

namespace http = boost::beast::http;
using namespace std::chrono_literals;
using test_support::HttpAnswer;
using test_support::PageSocket;

const std::filesystem::path kDemo = COURSE_BINARY_DIR "/courses/demo/course.toml";

// One `course serve` of the test: its own storage on the shared database, and its own thread.
struct Instance {
    Instance(const std::string& target, server::ServerSettings settings)
        : storage(target), web(storage, std::move(settings)) {
        web.start();
        runner = std::thread([this] { web.run(); });
    }
    ~Instance() {
        web.stop();
        runner.join();
    }
    test_support::WebAddress address() const { return {"127.0.0.1", web.port()}; }
    HttpAnswer me(const std::string& cookie) const {
        test_support::HttpRequest request;
        request.target = "/api/me";
        request.cookie = cookie;
        return test_support::http_request(address(), request);
    }
    // Signs out as the page does: with the request token that /api/me gives.
    HttpAnswer sign_out(const std::string& cookie) const {
        const std::string said = me(cookie).body;
        const std::string field = "\"request_token\": \"";
        const auto at = said.find(field);
        test_support::HttpRequest request;
        if (at != std::string::npos)
            request.headers["X-Request-Token"] = said.substr(at + field.size(), 64);
        request.method = http::verb::post;
        request.target = "/api/sign-out";
        request.cookie = cookie;
        request.origin = address().origin();
        return test_support::http_request(address(), request);
    }

    server::Storage storage;
    server::WebServer web;
    std::thread runner;
};

class SharedDatabase : public testing::TestWithParam<test_support::BackendCase> {
  protected:
    SharedDatabase() {
        server::Storage storage(database.target());
        storage.add_learner("alice",
                            server::hash_password("alice-pw", server::HashStrength::minimum));
        settings.port = 0;
        settings.course = {kDemo, 0.0, dir.path()};
        settings.hash_strength = server::HashStrength::minimum;
        settings.lease_heartbeat = 100ms;
    }
    std::unique_ptr<Instance> instance(const std::string& name) {
        server::ServerSettings own = settings;
        own.instance = name;
        return std::make_unique<Instance>(database.target(), own);
    }
    std::string cookie_of(const Instance& on) {
        const HttpAnswer answer = test_support::sign_in(on.address(), "alice", "alice-pw");
        EXPECT_EQ(answer.status, 200) << answer.body;
        return test_support::cookie_value(answer.cookie);
    }

    test_support::FreshDatabase database{GetParam().backend};
    test_support::TempDir dir;
    server::ServerSettings settings;
};
INSTANTIATE_TEST_SUITE_P(Backends, SharedDatabase, testing::ValuesIn(test_support::kBackends),
                         test_support::CaseName{});

TEST_P(SharedDatabase, ACookieMadeOnOneServerWorksOnTheOtherAndAfterARestart) {
    auto a = instance("a");
    auto b = instance("b");
    const std::string cookie = cookie_of(*a);
    EXPECT_EQ(b->me(cookie).status, 200);
    EXPECT_NE(b->me(cookie).body.find("\"name\": \"alice\""), std::string::npos);
    a.reset();
    a = instance("a");
    EXPECT_EQ(a->me(cookie).status, 200) << "a restarted server keeps its learners signed in";

    // A copy of the cookie (stolen) is refused everywhere once its learner signed out.
    const std::string stolen = cookie;
    EXPECT_EQ(b->sign_out(cookie).status, 200);
    EXPECT_EQ(a->me(stolen).status, 401);
    EXPECT_EQ(b->me(stolen).status, 401);
}

TEST_P(SharedDatabase, ASignInEndsWhenIdleTooLongAndAWeekAfterItWasMadeUsedOrNot) {
    std::mutex mutex;
    auto now = std::chrono::system_clock::now();
    const auto at = [&](std::chrono::system_clock::duration later) {
        std::lock_guard lock(mutex);
        now += later;
    };
    settings.wall_clock = [&] {
        std::lock_guard lock(mutex);
        return now;
    };
    auto a = instance("a");
    const std::string idle = cookie_of(*a);
    at(11h);
    EXPECT_EQ(a->me(idle).status, 200) << "11 hours idle";
    at(11h);
    EXPECT_EQ(a->me(idle).status, 200) << "11 hours after its last use";
    at(12h + 1min);
    EXPECT_EQ(a->me(idle).status, 401) << "12 hours idle";
    at(1min);
    EXPECT_EQ(a->me(idle).status, 401) << "and it stays ended";

    const std::string used = cookie_of(*a);
    for (int hours = 10; hours < 7 * 24; hours += 10) {
        at(10h);
        ASSERT_EQ(a->me(used).status, 200) << "used every 10 hours, at " << hours << " h";
    }
    at(10h);
    EXPECT_EQ(a->me(used).status, 401) << "a week after sign-in, though used 10 hours before";
}

// Reads until the page was told its session ended (or 5 s pass); the message, or "".
std::string ended_message(PageSocket& page) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (page.model.ended.empty() && std::chrono::steady_clock::now() < until)
        if (!page.read_one(500ms) && page.failed) break;
    return page.model.ended.empty() ? "" : page.model.ended.back();
}

TEST_P(SharedDatabase, OpeningTheCourseOnAnotherServerEndsTheFirstSessionThere) {
    auto a = instance("a");
    auto b = instance("b");
    const std::string cookie = cookie_of(*a);

    PageSocket on_a;
    ASSERT_EQ(on_a.connect(a->address(), cookie, a->address().origin()), 101);
    on_a.send(server::wire::page_hello());
    ASSERT_TRUE(on_a.read_until_waiting(1));
    on_a.send(server::wire::key_message(" "));
    ASSERT_TRUE(on_a.read_until_waiting(2));
    EXPECT_EQ(a->web.running_sessions(), 1u);

    PageSocket on_b;
    ASSERT_EQ(on_b.connect(b->address(), cookie, b->address().origin()), 101);
    on_b.send(server::wire::page_hello());
    ASSERT_TRUE(on_b.read_until_waiting(1));
    EXPECT_NE(ended_message(on_a).find("the course was opened elsewhere"), std::string::npos);
    const auto holder = b->storage.session_holder(a->storage.learner("alice")->id);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->instance, "b");

    // Back on the first server: a session of its own again, not the one that ended there.
    PageSocket again;
    ASSERT_EQ(again.connect(a->address(), cookie, a->address().origin()), 101);
    again.send(server::wire::page_hello());
    ASSERT_TRUE(again.read_until_waiting(1));
    EXPECT_TRUE(again.model.ended.empty());
    EXPECT_NE(ended_message(on_b).find("the course was opened elsewhere"), std::string::npos);
    EXPECT_EQ(a->storage.session_holder(a->storage.learner("alice")->id)->instance, "a");
}

}  // namespace
