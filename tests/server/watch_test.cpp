// A trainer watching a learner's running course over loopback: the same screen as the
// learner's page, the learner told who watches, no keys from a watcher, only trainers let in,
// and a watcher that reads nothing cut off while the learner goes on.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/pc/machine.h"
#include "server/accounts.h"
#include "server/csrf.h"
#include "server/protocol.h"
#include "server/web_server.h"
#include "tests/page_client/page_client.h"
#include "tests/support/lesson_fixture.h"

namespace {

namespace http = boost::beast::http;
using namespace std::chrono_literals;
using test_support::HttpAnswer;
using test_support::PageSocket;

const std::filesystem::path kDemo = COURSE_BINARY_DIR "/courses/demo/course.toml";

// Reads until `done` holds (false when the connection ends or `limit` passes first).
bool read_until(PageSocket& page, const std::function<bool()>& done,
                std::chrono::milliseconds limit = 10s) {
    // One deadline covers the whole loop, and each read gets only what is left of it: with a limit
    // of 10 s and 4 s gone, the next read may take 6 s. A steady stream of records therefore
    // cannot stretch the limit.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        // The condition is asked once more when reading stops, so the result tells the state of
        // the model and not merely that a read failed.
        if (left <= 0ms || !page.read_one(left)) return done();
    }
    return true;
}

// Everything that arrives within `time` (a page that should be sent nothing that matters).
void read_for(PageSocket& page, std::chrono::milliseconds time) {
    // This returns early if the connection ends, and reports nothing either way. Callers look at
    // the model afterwards to see what did or did not arrive.
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left <= 0ms || !page.read_one(left)) return;
    }
}

// The two pages must have been read up to the same key wait before this is called. Sizes are
// compared one by one so that a failure shows the numbers, while the pixels are compared inside
// EXPECT_TRUE so that a failure does not print whole images.
void expect_same_screen(const PageSocket& watcher, const PageSocket& learner, const char* when) {
    const pc::Image seen = watcher.model.image(), shown = learner.model.image();
    EXPECT_EQ(seen.width, shown.width) << when;
    EXPECT_EQ(seen.height, shown.height) << when;
    EXPECT_TRUE(seen.pixels == shown.pixels) << when << ": the watcher's image differs";
    EXPECT_EQ(watcher.model.text(), learner.model.text()) << when;
}

// A server with learners alice and bob and trainers tina and tom, on a free loopback port.
class WatchFixture : public ::testing::Test {
  protected:
    // Only the accounts and the default settings are made here. The server is not running yet, so
    // a test can still change settings before it calls start().
    void SetUp() override {
        storage = std::make_unique<server::Storage>(dir.path() / "server.db");
        for (const char* name : {"alice", "bob"})
            storage->add_learner(name, hash(std::string(name) + "-pw"));
        for (const char* name : {"tina", "tom"})
            storage->add_learner(name, hash(std::string(name) + "-pw"), server::Role::trainer);
        // Port 0 lets the system choose a free port, so address() has to ask the running server
        // for the real one and works only after start().
        settings.port = 0;
        settings.course = {kDemo, 0.0, dir.path()};
        settings.hash_strength = server::HashStrength::minimum;
        settings.request_time_out = 2s;
        settings.page_time_out = 5s;
    }
    static std::string hash(const std::string& password) {
        return server::hash_password(password, server::HashStrength::minimum);
    }
    // The settings are handed over at this point; every test that changes one does so before this
    // call.
    void start() { web = std::make_unique<test_support::ServingServer>(*storage, settings); }
    // The server works on *storage, so it goes first, while the storage and the temporary
    // directory still stand. The member order, with `web` declared last, gives the same order.
    void TearDown() override { web.reset(); }

    test_support::WebAddress address() const { return {"127.0.0.1", web->port()}; }
    // Every call signs in again, so two calls for one name make two sign-ins. The password follows
    // the rule SetUp used: the name plus "-pw". The check is an EXPECT because gtest's fatal
    // assertions work only in functions that return void.
    std::string cookie_of(const std::string& name) {
        const HttpAnswer answer = test_support::sign_in(address(), name, name + "-pw");
        EXPECT_EQ(answer.status, 200) << name << ": " << answer.body;
        return test_support::cookie_value(answer.cookie);
    }
    // A learner's page, signed in, with the course's first key wait on it.
    void open_page(PageSocket& page, const std::string& cookie) {
        // Status 101 is the WebSocket upgrade. A failed ASSERT here leaves only this helper, not
        // the test that called it.
        ASSERT_EQ(page.connect(address(), cookie, address().origin()), 101);
        page.send(server::wire::page_hello());
        ASSERT_TRUE(page.read_until_waiting(1));
    }
    // Gives back the HTTP status: 101 when the upgrade went through, otherwise the refusal. An
    // empty origin means the server's own. The hello is left to the caller, since some tests send
    // it together with other messages or are refused before it.
    int watch(PageSocket& watcher, const std::string& cookie, const std::string& learner,
              const std::string& origin = "") {
        return watcher.connect(address(), cookie, origin.empty() ? address().origin() : origin,
                               "/ws/watch?learner=" + learner);
    }
    HttpAnswer get(const std::string& target, const std::string& cookie) {
        test_support::HttpRequest request;
        request.target = target;
        request.cookie = cookie;
        return test_support::http_request(address(), request);
    }

    test_support::TempDir dir;
    std::unique_ptr<server::Storage> storage;
    server::ServerSettings settings;
    std::unique_ptr<test_support::ServingServer> web;
};

TEST_F(WatchFixture, AWatcherSeesTheLearnersScreenAsTheyTypeAndAcrossAReload) {
    start();
    const std::string alice = cookie_of("alice"), tina = cookie_of("tina");
    PageSocket learner;
    open_page(learner, alice);
    learner.send(server::wire::key_message(" "));  // a screen of its own before the watcher
    ASSERT_TRUE(learner.read_until_waiting(2));

    PageSocket watcher;
    // The learner is already at its second wait, but the watcher's model starts empty, so its
    // first wait is the same moment in the course.
    ASSERT_EQ(watch(watcher, tina, "alice"), 101);
    watcher.send(server::wire::page_hello());
    ASSERT_TRUE(watcher.read_until_waiting(1)) << "the watcher got the whole screen";
    EXPECT_TRUE(watcher.model.has_hello);
    expect_same_screen(watcher, learner, "on joining");

    // `waits` follows the learner's count, and the watcher stays one behind: the space takes them
    // to 3 and 2, the "1" to 4 and 3.
    int waits = 2;
    for (const char* key : {" ", "1"}) {  // on to the first phase
        learner.send(server::wire::key_message(key));
        ASSERT_TRUE(learner.read_until_waiting(++waits)) << key;
        ASSERT_TRUE(watcher.read_until_waiting(waits - 1)) << key;
        expect_same_screen(watcher, learner, key);
    }

    // The learner reloads: the new page gets the whole screen, the watcher only what changes.
    PageSocket reloaded;
    open_page(reloaded, alice);
    // The second page of the same learner takes the course over, and the first is closed with a
    // code of its own.
    EXPECT_EQ(learner.close_code(), 4001);
    reloaded.send(server::wire::key_message(" "));
    ASSERT_TRUE(reloaded.read_until_waiting(2));
    // The watcher stood at 3 waits, so the key from the new page brings it to 4, the value `waits`
    // kept from the loop. The new page counts from its own start and is at 2.
    ASSERT_TRUE(watcher.read_until_waiting(waits));
    expect_same_screen(watcher, reloaded, "after the reload");
    EXPECT_EQ(web->running_sessions(), 1u);
}

TEST_F(WatchFixture, TheLearnersPageIsToldWhoWatchesAndWhenTheyGo) {
    start();
    const std::string tina = cookie_of("tina"), tom = cookie_of("tom");
    PageSocket learner;
    open_page(learner, cookie_of("alice"));
    // The count of records tells "never told" from "told that nobody watches"; the list of names
    // is empty in both cases.
    EXPECT_EQ(learner.model.watched_records, 0) << "nobody watches yet";
    using Names = std::vector<std::string>;
    // Reads on past other records until the list is exactly these names in this order, which is
    // the order the watchers joined.
    const auto told = [&](const Names& names) {
        return read_until(learner, [&] { return learner.model.watchers == names; });
    };
    {
        PageSocket first;
        ASSERT_EQ(watch(first, tina, "alice"), 101);
        first.send(server::wire::page_hello());
        ASSERT_TRUE(told({"tina"})) << "the watched message";
        {
            // The end of this scope destroys the socket, and that is how the second watcher
            // leaves. The next told() waits for the learner to hear of it.
            PageSocket second;
            ASSERT_EQ(watch(second, tom, "alice"), 101);
            second.send(server::wire::page_hello());
            ASSERT_TRUE(told({"tina", "tom"}));
            ASSERT_TRUE(second.read_until_waiting(1));
        }
        ASSERT_TRUE(told({"tina"})) << "the second watcher went";
        // A page that attaches while someone watches is told at once.
        PageSocket reloaded;
        // From here on the reloaded page is the learner's page, so the remaining checks read it
        // and not `learner`.
        ASSERT_EQ(reloaded.connect(address(), cookie_of("alice"), address().origin()), 101);
        reloaded.send(server::wire::page_hello());
        ASSERT_TRUE(read_until(reloaded, [&] { return reloaded.model.watchers == Names{"tina"}; }));
        // The count is taken before the watcher is closed, so the wait below ends only on a new
        // record. Waiting for the list alone would not show that a message came.
        const int before = reloaded.model.watched_records;
        first.send(server::wire::page_hello());  // a second hello: the watcher is closed
        EXPECT_EQ(first.close_code(), 1002);
        ASSERT_TRUE(read_until(reloaded, [&] { return reloaded.model.watched_records > before; }));
        EXPECT_TRUE(reloaded.model.watchers.empty()) << "the unwatched message";
    }
}

TEST_F(WatchFixture, AWatchersKeysNeverReachTheRunAndTheLearnersStillDo) {
    start();
    const std::string tina = cookie_of("tina");
    PageSocket learner;
    open_page(learner, cookie_of("alice"));
    // The screen and image are kept from before any watcher comes, to be compared once all of them
    // have tried their keys.
    const std::string screen = learner.model.text();
    const pc::Image image = learner.model.image();
    struct Case {
        std::string message;
        const char* what;
    };
    // The second case puts the key in the same message as the hello, before the watcher has been
    // let in fully. In the third, the length 2 is given because the string begins with a zero
    // byte, where a plain C string would end.
    const std::vector<Case> cases = {
        {server::wire::key_message(" "), "a key after the hello"},
        {server::wire::page_hello() + server::wire::key_message(" "), "a key with the hello"},
        {server::wire::key_message(std::string("\0\x48", 2)) + server::wire::key_message("1"),
         "two keys in one message"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh socket, since the one before it has been closed.
        PageSocket watcher;
        ASSERT_EQ(watch(watcher, tina, "alice"), 101) << c.what;
        // Messages that do not bring their own hello get one first, and the wait for the screen
        // makes sure the watcher has joined before its key is sent. A refusal is then about the
        // key.
        if (!c.message.starts_with(server::wire::page_hello())) {
            watcher.send(server::wire::page_hello());
            ASSERT_TRUE(watcher.read_until_waiting(1)) << c.what;
        }
        watcher.send(c.message);
        // 1008 is the WebSocket code for a message that breaks the receiver's policy.
        EXPECT_EQ(watcher.close_code(), 1008) << c.what;
    }
    // That something did not happen can only be shown by giving it time: a key that reached the
    // run would bring the learner's page a second wait within this half second.
    read_for(learner, 500ms);
    EXPECT_EQ(learner.model.waits, 1) << "the run took a key from a watcher";
    EXPECT_EQ(learner.model.text(), screen);
    EXPECT_TRUE(learner.model.image().pixels == image.pixels);
    learner.send(server::wire::key_message(" "));
    // The count moves from 1 to 2 on the learner's key, so the run was still waiting at the same
    // place and still takes keys from its own page.
    EXPECT_TRUE(learner.read_until_waiting(2)) << "the learner's own key";
}

TEST_F(WatchFixture, OnlyASignedInTrainerMayWatchAKnownLearner) {
    start();
    const std::string alice = cookie_of("alice"), tina = cookie_of("tina");
    struct Case {
        std::string cookie, learner, origin;
        int status;
        const char* what;
    };
    // The status tells two refusals apart: 403 is about who asks or from where, 404 about who is
    // named. A trainer's name gets the same 404 as an unknown one. An empty origin is filled in by
    // watch().
    const std::vector<Case> cases = {
        {"", "alice", "", 403, "no sign-in"},
        {alice, "alice", "", 403, "a learner's cookie"},
        {alice, "bob", "", 403, "a learner watching another"},
        {"course_session=" + std::string(64, '0'), "alice", "", 403, "a made-up cookie"},
        {tina, "alice", "http://elsewhere.example", 403, "another site's page"},
        {tina, "nobody", "", 404, "an unknown learner"},
        {tina, "tom", "", 404, "a trainer is not a learner"},
    };
    for (const Case& c : cases) {
        PageSocket watcher;
        EXPECT_EQ(watch(watcher, c.cookie, c.learner, c.origin), c.status) << c.what;
        // The case with a foreign origin is left out here because get() sets no origin: tina
        // asking for alice would simply get the page, as the check after the loop shows.
        if (c.origin.empty()) {  // the watch page itself answers alike
            EXPECT_EQ(get("/trainer/watch?learner=" + c.learner, c.cookie).status, c.status)
                << c.what;
        }
    }
    const HttpAnswer page = get("/trainer/watch?learner=alice", tina);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.type, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("/watch.js"), std::string::npos);
    EXPECT_EQ(get("/trainer/watch", tina).status, 400) << "no learner named";
    EXPECT_EQ(get("/watch.html", tina).status, 404) << "the page is only at /trainer/watch";
    EXPECT_EQ(web->running_sessions(), 0u) << "refused watchers start no session";
}

TEST_F(WatchFixture, AnOpenConnectionClosesWhenItsSignInEnds) {
    // The sign-in of an open connection is looked at again at this interval, so the 200 ms read
    // below covers about four looks.
    settings.sign_in_recheck = 50ms;
    start();
    const auto sign_out = [&](const std::string& cookie) {
        test_support::HttpRequest request;
        request.method = http::verb::post;
        request.target = "/api/sign-out";
        request.cookie = cookie;
        request.origin = address().origin();
        // The token is made from the cookie's value alone, so the name and the equals sign are cut
        // off: "course_session=abc" gives "abc".
        request.headers["X-Request-Token"] =
            server::request_token(cookie.substr(cookie.find('=') + 1));
        EXPECT_EQ(test_support::http_request(address(), request).status, 200);
    };
    const auto new_password = [&](const std::string& name) {
        // The same password hashed again: a new credential, so every sign-in before it ends.
        ASSERT_TRUE(storage->set_password_hash(name, hash(name + "-pw")));
    };
    struct Case {
        bool watcher;
        bool by_sign_out;  // else by a new password
        const char* what;
    };
    const std::vector<Case> cases = {
        {false, true, "a learner's page after signing out"},
        {false, false, "a learner's page after a new password"},
        {true, true, "a watcher after the trainer signs out"},
        {true, false, "a watcher after the trainer's new password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Alice and tina sign in afresh in every round, because the round before ended one of
        // their sign-ins. The new password is the same text, so cookie_of still works after it.
        const std::string alice = cookie_of("alice");
        PageSocket learner, watcher;
        open_page(learner, alice);
        const std::string tina = cookie_of("tina");
        if (c.watcher) {
            ASSERT_EQ(watch(watcher, tina, "alice"), 101);
            watcher.send(server::wire::page_hello());
            ASSERT_TRUE(watcher.read_until_waiting(1));
        }
        read_for(c.watcher ? watcher : learner, 200ms);  // several looks at a good sign-in
        // The cookie of whichever account is about to lose its sign-in. It is a reference to one
        // of the two strings above, which live until the end of the round.
        const std::string& ending = c.watcher ? tina : alice;
        if (c.by_sign_out)
            sign_out(ending);
        else
            new_password(c.watcher ? "tina" : "alice");
        PageSocket& closed = c.watcher ? watcher : learner;
        // A learner's page and a watcher are closed with the same code and reason, whether the
        // sign-in ended by signing out or by a new password.
        EXPECT_EQ(closed.close_code(), 4005);
        EXPECT_EQ(closed.close_reason(), "your sign-in has ended: sign in again");
        if (c.watcher) {  // the learner whose sign-in stands goes on
            // Waits are counted per socket, so the learner's next one is the second whatever the
            // course did in earlier rounds.
            learner.send(server::wire::key_message(" "));
            EXPECT_TRUE(learner.read_until_waiting(2));
        }
    }
}

// A run that fills the graphics screen with fresh noise at every key: much to send to a page.
std::string noisy_run(server::WebHost& host) {
    pc::Machine machine(host);
    machine.display.set_mode(pc::ScreenMode::graphics, true);
    // The seed starts the same in every run but carries on from key to key, so each key draws a
    // different picture and the pictures can be repeated.
    std::uint32_t seed = 1;
    for (;;) {
        const pc::Key key = machine.wait_key();
        if (key == "q") return "done";
        for (int y = 0; y < pc::GraphicsScreen::height; ++y)
            for (int x = 0; x < pc::GraphicsScreen::width; ++x) {
                // Unsigned arithmetic wraps at 32 bits, which is well defined. The shift by 30
                // keeps the top two bits, a colour from 0 to 3: the first seed becomes 1015568748,
                // which is below 2 to the 30th, so the first pixel gets 0.
                seed = seed * 1664525u + 1013904223u;
                machine.display.graphics().set_pixel(x, y, static_cast<int>(seed >> 30));
            }
    }
}

TEST_F(WatchFixture, WatchingALearnerWithNoCourseRunningClosesWithAReason) {
    // The learner's id is ignored, so everyone gets the noisy run in place of the demo course. It
    // ends on "q", which the second half of this test needs.
    settings.make_run = [](std::int64_t) { return server::SessionRun(noisy_run); };
    start();
    const std::string tina = cookie_of("tina");
    PageSocket watcher;
    // Bob is a known learner, so the upgrade succeeds. That he has no course running is told only
    // after the hello, by the close code, unlike the 404 for an unknown name.
    ASSERT_EQ(watch(watcher, tina, "bob"), 101);
    watcher.send(server::wire::page_hello());
    EXPECT_EQ(watcher.close_code(), 4004);
    EXPECT_EQ(web->running_sessions(), 0u) << "a watcher never starts a course";

    // A course that ends while watched: the watcher sees the end, then the connection closes.
    PageSocket learner;
    open_page(learner, cookie_of("bob"));
    PageSocket again;
    ASSERT_EQ(watch(again, tina, "bob"), 101);
    again.send(server::wire::page_hello());
    ASSERT_TRUE(again.read_until_waiting(1));
    learner.send(server::wire::key_message("q"));
    EXPECT_EQ(again.close_code(), 1000);
    // No separate read is needed: the end of the run was sent before the close, so reading up to
    // the close code has already put it in the model.
    EXPECT_EQ(again.model.ended, std::vector<std::string>{"done"});
    // The learner's page is read until the end text arrives and not until a close, as it is not
    // closed together with the watcher.
    ASSERT_TRUE(read_until(learner, [&] { return !learner.model.ended.empty(); }));
    EXPECT_EQ(learner.model.ended, std::vector<std::string>{"done"});
    PageSocket later;
    ASSERT_EQ(watch(later, tina, "bob"), 101);
    later.send(server::wire::page_hello());
    EXPECT_EQ(later.close_code(), 4004) << "the ended course is not running";
}

TEST_F(WatchFixture, AWatcherThatReadsNothingIsCutOffWhileTheLearnerAndOtherWatchersGoOn) {
    settings.make_run = [](std::int64_t) { return server::SessionRun(noisy_run); };
    // 256 << 10 is 262144 bytes, about sixteen keys of noise at 16 kB each. The 400 keys below
    // make some 6.4 MB, so the bound is passed long before the loop ends even with the socket
    // buffers taking their share.
    settings.most_waiting_bytes = 256 << 10;
    settings.page_time_out = 60s;  // the queue's bound cuts the watcher off, not a time-out
    start();
    const std::string tina = cookie_of("tina"), tom = cookie_of("tom");
    PageSocket learner, stalled, reading;
    open_page(learner, cookie_of("alice"));
    ASSERT_EQ(watch(stalled, tina, "alice"), 101);
    stalled.send(server::wire::page_hello());  // and never reads again
    ASSERT_EQ(watch(reading, tom, "alice"), 101);
    reading.send(server::wire::page_hello());
    // Both watchers must have joined before the first key. The reading watcher then counts the
    // same waits as the learner, which the loop relies on.
    ASSERT_TRUE(read_until(learner, [&] { return learner.model.watchers.size() == 2; }));

    // About 16 kB a key: far more than the stalled watcher's queue and its socket's buffers.
    // Each of the learner's keys is answered within the page's bounded read.
    constexpr int kKeys = 400;
    bool cut_off = false;
    for (int n = 1; n <= kKeys; ++n) {
        learner.send(server::wire::key_message("k"));
        // The first wait came before any key, so key n is answered by wait n + 1.
        ASSERT_TRUE(learner.read_until_waiting(n + 1)) << "the learner's key " << n;
        ASSERT_TRUE(reading.read_until_waiting(n + 1)) << "the reading watcher, key " << n;
        // Images are compared at every fiftieth key only, eight times in all; the waits are still
        // checked at each key.
        if (n % 50 == 0) expect_same_screen(reading, learner, "the reading watcher");
        // This is set anew at each key, so after the loop it holds the state at the last one. If
        // the learner's page had not yet read the notice by then, the read below still gives it
        // time to arrive.
        cut_off = learner.model.watchers == std::vector<std::string>{"tom"};
    }
    EXPECT_TRUE(
        cut_off ||
        read_until(learner,
                   [&] { return learner.model.watchers == std::vector<std::string>{"tom"}; }))
        << "the stalled watcher was not cut off";
    // 1000 is the code of a normal close, the one a watcher gets when the course ends.
    EXPECT_NE(stalled.close_code(), 1000) << "cut off, not closed politely";
}

}  // namespace
