// A learner's session: the run on its own thread behind the web host, pages that come and
// go, the detached wait and faults that end one session alone.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/pc/display_image.h"
#include "platform/pc/machine.h"
#include "server/catalogue.h"
#include "server/course_run.h"
#include "server/learner_session.h"
#include "server/protocol.h"
#include "tests/page_client/page_model.h"
#include "tests/support/lesson_fixture.h"

namespace {

using namespace std::chrono_literals;
using server::LearnerSession;

// A page that keeps what it was sent. Waits are bounded: a condition not met in time fails.
class FakePage final : public server::Peer {
  public:
    // The hello record goes straight into the model, not through send, so messages and
    // first_message hold just what the session itself sent.
    FakePage() { model.apply(server::wire::hello_record()); }
    // Runs on the thread the session sends from while the test thread waits, so the model and the
    // list change under the mutex, and notify_all makes wait_for test its condition again.
    void send(std::string message) override {
        std::lock_guard lock(mutex);
        if (messages.empty()) first_message = message;
        messages.push_back(message);
        if (!model.apply(message)) bad = true;
        changed.notify_all();
    }
    void close(int code, const std::string&) override {
        std::lock_guard lock(mutex);
        closed_with = code;
        changed.notify_all();
    }
    // Tests the condition with the mutex held, so it may read the model directly but must not call
    // waits(), which locks the same non-recursive mutex. Returns the condition's last value, so
    // false means the limit passed.
    template <class Condition>
    bool wait_for(Condition condition, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return condition(); });
    }
    int waits() {
        std::lock_guard lock(mutex);
        return model.waits;
    }

    std::mutex mutex;
    std::condition_variable changed;
    test_support::PageModel model;
    std::vector<std::string> messages;
    std::string first_message;
    int closed_with = 0;
    bool bad = false;
};

// A small run: asks for a key, shows it with a tone, then waits for keys until it ends.
std::string typing_run(server::WebHost& host) {
    pc::Machine machine(host);
    machine.display.print("Type a key: ");
    for (;;) {
        const pc::Key key = machine.wait_key();
        // Both checks come before print, so "!" and "q" do not appear on the screen. The exception
        // leaves the run and is the session's to handle.
        if (key == "!") throw std::runtime_error("a fault inside the run");
        if (key == "q") return "the run is done";
        machine.display.print(key);
        machine.tone(440, 20);
    }
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(LearnerSession, AttachedPageGetsTheScreenTonesAndWaitsAndItsKeysReachTheRun) {
    auto page = std::make_shared<FakePage>();
    LearnerSession session(1, {}, typing_run);
    session.attach(page);
    ASSERT_TRUE(page->wait_for([&] { return has(page->model.text(), "Type a key: "); }));
    // The run blocks in wait_key until a key is pushed, so the count holds at exactly 1 here and
    // reaches 2 only after "A" has been printed and its tone sounded.
    ASSERT_TRUE(page->wait_for([&] { return page->model.waits == 1; }));
    session.push_key("A");
    ASSERT_TRUE(page->wait_for([&] { return has(page->model.text(), "Type a key: A"); }));
    ASSERT_TRUE(page->wait_for([&] { return page->model.tones.size() == 1; }));
    EXPECT_EQ(page->model.tones[0], (std::pair<double, double>{440, 20}));
    ASSERT_TRUE(page->wait_for([&] { return page->model.waits == 2; }))
        << "waiting again after the key";
    session.push_key("q");
    ASSERT_TRUE(page->wait_for([&] { return !page->model.ended.empty(); }));
    EXPECT_EQ(page->model.ended[0], "the run is done");
    // Checked without a wait: the session must already count as ended when its last message
    // reaches the page.
    EXPECT_TRUE(session.ended());
    EXPECT_FALSE(page->bad);
}

TEST(LearnerSession, AReattachedPageGetsTheWholeScreenFirstAndTheOldPageIsClosed) {
    auto first = std::make_shared<FakePage>();
    LearnerSession session(1, {}, typing_run);
    session.attach(first);
    // Pushed without waiting for the prompt: the key must be kept until the run asks for it.
    session.push_key("x");
    ASSERT_TRUE(first->wait_for([&] { return has(first->model.text(), "Type a key: x"); }));
    session.detach(first.get());
    session.push_key("y");  // typed while no page is attached: still reaches the run
    auto second = std::make_shared<FakePage>();
    session.attach(second);
    ASSERT_TRUE(second->wait_for([&] { return has(second->model.text(), "Type a key: xy"); }));
    {
        // The lock is needed because first_message is read outside wait_for, and the block ends it
        // before the next wait_for locks the same mutex.
        std::lock_guard lock(second->mutex);
        ASSERT_FALSE(second->first_message.empty());
        EXPECT_EQ(second->first_message[0], static_cast<char>(server::wire::Record::mode))
            << "the whole screen comes first, from its mode on";
    }
    // At least one, not exactly one: the run may still be busy with "y" when this page attaches,
    // so the number of waits it sees is not fixed.
    EXPECT_TRUE(second->wait_for([&] { return second->model.waits >= 1; }))
        << "and that the course waits for a key";
    auto third = std::make_shared<FakePage>();
    session.attach(third);  // the learner opened the course in another window
    ASSERT_TRUE(second->wait_for([&] { return second->closed_with == 4001; }));
    ASSERT_TRUE(third->wait_for([&] { return has(third->model.text(), "Type a key: xy"); }));
}

TEST(LearnerSession, ASessionWithoutAPageEndsAfterTheDetachedWait) {
    server::SessionSettings settings;
    // No page is attached at any point, so this wait has to start with the session itself.
    settings.detached_wait = 100ms;
    LearnerSession session(1, settings, typing_run);
    // Polls for at most 200 x 25 ms = 5 s and stops as soon as the session has ended, so a slow
    // machine gets time without the test hanging.
    for (int i = 0; i < 200 && !session.ended(); ++i) std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(session.ended());
    EXPECT_TRUE(has(session.end_message(), "without a page")) << session.end_message();
}

TEST(LearnerSession, AFaultEndsThatSessionAloneWithAMessageOnItsPage) {
    auto broken_page = std::make_shared<FakePage>(), other_page = std::make_shared<FakePage>();
    LearnerSession broken(1, {}, typing_run), other(2, {}, typing_run);
    broken.attach(broken_page);
    other.attach(other_page);
    broken.push_key("!");
    ASSERT_TRUE(broken_page->wait_for([&] { return !broken_page->model.ended.empty(); }));
    EXPECT_TRUE(has(broken_page->model.ended[0], "fault")) << broken_page->model.ended[0];
    // The exception's text is "a fault inside the run", so the word "fault" alone could come from
    // it; this line shows that the text itself was not passed on.
    EXPECT_FALSE(has(broken_page->model.ended[0], "inside the run")) << "details stay in the log";
    other.push_key("k");
    ASSERT_TRUE(
        other_page->wait_for([&] { return has(other_page->model.text(), "Type a key: k"); }));
    EXPECT_FALSE(other.ended());
}

TEST(LearnerSession, ABadCourseFileEndsTheSessionWithItsMessage) {
    test_support::TempDir dir;
    // The script names "missing" as its data, which the test does not create, so the course cannot
    // run and the message has to name it.
    const auto script =
        dir.write("course.toml",
                  "[course]\ntitle = \"Broken\"\ndata = \"missing\"\ntext = \"UNIT1.DAT\"\n"
                  "[[step]]\nprogram = \"box_text\"\nrecords = [1, 2]\n");
    // Declared before the session and therefore destroyed after it, as the session's run works on
    // this storage.
    server::Storage storage(dir.path() / "server.db");
    const auto learner = storage.add_learner("alice", "h");
    auto page = std::make_shared<FakePage>();
    LearnerSession session(learner, {},
                           server::course_run(storage, learner, {script, 0.0, dir.path()}));
    session.attach(page);
    ASSERT_TRUE(page->wait_for([&] { return !page->model.ended.empty(); }));
    EXPECT_TRUE(has(page->model.ended[0], "missing")) << page->model.ended[0];
}

TEST(LearnerSession, SavedProgressThatNoLongerFitsTheCourseEndsTheSessionAndStaysSaved) {
    test_support::TempDir dir;
    server::Storage storage(dir.path() / "server.db");
    const auto learner = storage.add_learner("alice", "h");
    const std::filesystem::path demo = COURSE_BINARY_DIR "/courses/demo/course.toml";
    driver::Progress far{driver::progress_course_id(demo), 999, false, "UNIT1.DAT", {}, {}};
    storage.save_progress(learner, far);
    auto page = std::make_shared<FakePage>();
    LearnerSession session(learner, {},
                           server::course_run(storage, learner, {demo, 0.0, dir.path()}));
    session.attach(page);
    ASSERT_TRUE(page->wait_for([&] { return !page->model.ended.empty(); }));
    // The saved step counts from 0 and the message from 1, so 999 is reported as step 1000.
    EXPECT_TRUE(has(page->model.ended[0], "step 1000")) << page->model.ended[0];
    EXPECT_EQ(storage.load_progress(learner, far.course)->step, 999u) << "the saved progress stays";
}

TEST(LearnerSession, TheDemoCourseRunsAndSavesItsProgressInTheDatabase) {
    test_support::TempDir dir;
    server::Storage storage(dir.path() / "server.db");
    const auto learner = storage.add_learner("alice", "h");
    const std::filesystem::path demo = COURSE_BINARY_DIR "/courses/demo/course.toml";
    auto page = std::make_shared<FakePage>();
    {
        LearnerSession session(learner, {},
                               server::course_run(storage, learner, {demo, 0.0, dir.path()}));
        session.attach(page);
        ASSERT_TRUE(page->wait_for([&] { return page->model.waits >= 1; }));
        for (const char* key : {" ", " ", "1"}) {
            // The count is read before the key is pushed; read afterwards, it could already
            // include the new wait, and the test would then wait for one that does not come.
            const int waits = page->waits();
            session.push_key(key);
            ASSERT_TRUE(page->wait_for([&] { return page->model.waits > waits; })) << key;
        }
    }  // the server stops: the session ends
    // Read after the block has destroyed the session, so the run is over and cannot change the
    // result. The page was made outside the block and can still be asked for the last message.
    const auto saved = storage.load_progress(learner, server::course_id_of(demo));
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->finished);
    EXPECT_TRUE(has(page->model.ended.back(), "stopped")) << page->model.ended.back();
}

TEST(LearnerSession, AResumedLearnerStartsTheStepOnTheScreenItWasSavedWith) {
    test_support::TempDir dir;
    server::Storage storage(dir.path() / "server.db");
    const auto learner = storage.add_learner("alice", "h");
    const std::filesystem::path demo = COURSE_BINARY_DIR "/courses/demo/course.toml";
    const std::string course = server::course_id_of(demo);
    // One visit of the learner: a new page and session, one key at a time, and the session ends
    // with the lambda. The ASSERT macros return from the lambda only, so the test body goes on
    // after a failure here.
    const auto run_until_key_wait = [&](const std::vector<const char*>& keys) {
        auto page = std::make_shared<FakePage>();
        LearnerSession session(learner, {},
                               server::course_run(storage, learner, {demo, 0.0, dir.path()}));
        session.attach(page);
        ASSERT_TRUE(page->wait_for([&] { return page->model.waits >= 1; }));
        for (const char* key : keys) {
            const int waits = page->waits();
            session.push_key(key);
            ASSERT_TRUE(page->wait_for([&] { return page->model.waits > waits; })) << key;
        }
    };
    run_until_key_wait({" ", " ", "1"});
    auto saved = storage.load_progress(learner, course);
    ASSERT_TRUE(saved);
    ASSERT_GT(saved->step, 0u);
    ASSERT_FALSE(saved->screen.empty()) << "the screen is kept with the progress";
    // A mark on the saved screen tells the restored screen from one the step draws itself.
    pc::Display marked;
    // The saved bytes are not edited directly: they are loaded into a display, marked there and
    // encoded again, so they stay in a form the resumed run can load.
    pc::load_display(marked, saved->screen);
    marked.print("left here by the step before");
    saved->screen = pc::save_display(marked);

    // The resumed run saves its step's start again: on the restored screen, not a blank one.
    storage.save_progress(
        learner,
        driver::Progress{saved->course, saved->step, false, saved->open_text, saved->state, {}});
    // With no keys the run only starts the saved step and stops at its first wait, so the step
    // number stays the same and the two screens can be compared.
    run_until_key_wait({});
    const auto blank = storage.load_progress(learner, course);
    ASSERT_TRUE(blank);
    ASSERT_EQ(blank->step, saved->step);
    ASSERT_NE(blank->screen, saved->screen) << "a step without a saved screen starts blank";

    // Replaces what the blank run has just saved with the marked screen; the same start must now
    // save exactly that screen again.
    storage.save_progress(learner, *saved);
    run_until_key_wait({});
    const auto resumed = storage.load_progress(learner, course);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->step, saved->step);
    EXPECT_EQ(resumed->screen, saved->screen);
}

}  // namespace
