// Watchers of a learner's session, on the session itself: the same screen as the page however
// they come and go, no printouts, and no connection held once it has gone.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/pc/machine.h"
#include "server/learner_session.h"
#include "server/protocol.h"
#include "tests/page_client/page_model.h"

namespace {

using namespace std::chrono_literals;
using server::LearnerSession;

// A connection that keeps what it was sent; waits are bounded.
class Recorder final : public server::Peer {
  public:
    // The model starts from a hello record applied by hand, because these tests hand the recorder
    // straight to the session and no socket handshake comes first.
    Recorder() { model.apply(server::wire::hello_record()); }
    void send(std::string message) override {
        // The session may send from its own thread while the test thread waits, so the model is
        // touched under the mutex. A record the model refuses only sets `bad` here; expect_same
        // reports it later.
        std::lock_guard lock(mutex);
        if (!model.apply(message)) bad = true;
        changed.notify_all();
    }
    void close(int code, const std::string&) override {
        std::lock_guard lock(mutex);
        // Zero stands for "not closed yet", which is what the tests wait to see change.
        closed_with = code;
        changed.notify_all();
    }
    // The condition runs with the mutex held, so it must read the fields directly and never lock
    // the mutex itself. If the limit passes, the result is whatever the condition says at that
    // moment.
    template <class Condition>
    bool wait_for(Condition condition, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return condition(); });
    }
    bool waits_reach(int n) {
        return wait_for([&] { return model.waits >= n; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    test_support::PageModel model;
    int closed_with = 0;
    bool bad = false;
};

// Each key is written on the screen, moves a coloured bar and makes a printout; "q" ends.
std::string drawing_run(server::WebHost& host) {
    pc::Machine machine(host);
    int n = 0;
    for (;;) {
        const pc::Key key = machine.wait_key();
        if (key == "q") return "the run is done";
        machine.display.print(key);
        // n goes up here, before the colours and the title use it. The first key gives locate(20,
        // 2), colour 1 on 0 and "Printout 1"; the sixteenth gives locate(20, 17) and colour 0 on
        // 1.
        machine.display.locate(20, 1 + (++n % 70));
        machine.display.set_foreground(n % 16);
        machine.display.set_background((n / 16) % 8);
        machine.display.print("####");
        host.printout_ready(std::string(32, 'a'), "Printout " + std::to_string(n));
    }
}

// Both mutexes are taken in one scoped_lock, which cannot deadlock whatever the order. Callers
// first wait until both recorders have reached the same key wait; otherwise one screen could be
// compared half-way through a key.
void expect_same(Recorder& watcher, Recorder& page, const char* when) {
    std::scoped_lock lock(watcher.mutex, page.mutex);
    EXPECT_EQ(watcher.model.text(), page.model.text()) << when;
    EXPECT_TRUE(watcher.model.image().pixels == page.model.image().pixels) << when;
    EXPECT_FALSE(watcher.bad || page.bad) << when;
}

TEST(WatchedSession, WatchersAndPagesThatComeAndGoAllShowTheSameScreen) {
    LearnerSession session(1, {}, drawing_run);
    auto page = std::make_shared<Recorder>();
    session.attach(page);
    ASSERT_TRUE(page->waits_reach(1));
    int waits = 1;
    const auto type = [&](const pc::Key& key) {
        session.push_key(key);
        ++waits;
        ASSERT_TRUE(page->waits_reach(waits)) << key;
    };
    type("a");
    auto first = std::make_shared<Recorder>();
    session.add_watcher(first, "tina");
    ASSERT_TRUE(first->waits_reach(1));
    expect_same(*first, *page, "a watcher that joined a page");
    type("b");
    auto second = std::make_shared<Recorder>();
    session.add_watcher(second, "tom");
    type("c");
    // Each recorder counts waits from its own joining. After "c" the page has seen 4, the first
    // watcher, which joined at the page's second, has 3, and the second watcher has 2.
    ASSERT_TRUE(first->waits_reach(3));
    ASSERT_TRUE(second->waits_reach(2));
    expect_same(*first, *page, "the first watcher");
    expect_same(*second, *page, "the second watcher");

    // The page goes, keys come while nobody but the watchers sees them, a new page comes.
    session.detach(page.get());
    // The key is pushed directly and not through type(), which would wait for a detached page to
    // see one more wait.
    session.push_key("d");
    ASSERT_TRUE(first->waits_reach(4));
    auto again = std::make_shared<Recorder>();
    session.attach(again);
    ASSERT_TRUE(again->waits_reach(1));
    expect_same(*first, *again, "a page that came back under a watcher");
    EXPECT_EQ(again->model.watchers, (std::vector<std::string>{"tina", "tom"}));
    session.remove_watcher(second.get());
    ASSERT_TRUE(again->wait_for([&] { return again->model.watchers.size() == 1; }));

    std::scoped_lock lock(first->mutex, page->mutex);
    EXPECT_TRUE(first->model.printouts.empty()) << "a learner's printouts are their own";
    // The page was attached for "a", "b" and "c" only; the printout of "d" was made after it was
    // detached.
    EXPECT_EQ(page->model.printouts.size(), 3u);
}

TEST(WatchedSession, APageOrWatcherThatHasGoneIsNotKeptAlive) {
    LearnerSession session(1, {}, drawing_run);
    auto page = std::make_shared<Recorder>();
    auto watcher = std::make_shared<Recorder>();
    const std::weak_ptr<Recorder> page_left = page, watcher_left = watcher;
    session.attach(page);
    session.add_watcher(watcher, "tina");
    ASSERT_TRUE(page->waits_reach(1));
    ASSERT_TRUE(watcher->waits_reach(1));
    session.push_key("a");
    ASSERT_TRUE(page->waits_reach(2));
    ASSERT_TRUE(watcher->waits_reach(2));
    session.detach(page.get());
    session.remove_watcher(watcher.get());
    // detach and remove_watcher take raw pointers, so the test keeps its own references until both
    // calls are done. After these resets only the session could still keep a recorder alive, and
    // the weak pointers show whether it does.
    page.reset();
    watcher.reset();
    // The run waits for a key: nothing it holds may keep the connections (it may still be
    // finishing its last send).
    const auto until = std::chrono::steady_clock::now() + 2s;
    while ((!page_left.expired() || !watcher_left.expired()) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(page_left.expired()) << "the session holds the page it let go";
    EXPECT_TRUE(watcher_left.expired()) << "the session holds the watcher it let go";
}

TEST(WatchedSession, TheEndReachesWatchersAndClosesThem) {
    LearnerSession session(1, {}, drawing_run);
    auto page = std::make_shared<Recorder>();
    auto watcher = std::make_shared<Recorder>();
    session.attach(page);
    session.add_watcher(watcher, "tina");
    ASSERT_TRUE(watcher->waits_reach(1));
    session.push_key("q");
    ASSERT_TRUE(watcher->wait_for([&] { return watcher->closed_with != 0; }));
    EXPECT_EQ(watcher->closed_with, 1000);
    EXPECT_EQ(watcher->model.ended, std::vector<std::string>{"the run is done"});
    ASSERT_TRUE(page->wait_for([&] { return page->model.watchers.empty(); }));
    EXPECT_EQ(page->closed_with, 0) << "the page stays to show the end";
    auto late = std::make_shared<Recorder>();
    session.add_watcher(late, "tom");
    // This is checked without a wait: a session that has ended closes a new watcher before
    // add_watcher returns.
    EXPECT_EQ(late->closed_with, 1000) << "a watcher of an ended session";
}

}  // namespace
