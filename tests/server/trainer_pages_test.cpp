// The trainer's pages without a server: the table's rows from stored progress, the CSV and
// its formula guard, the escaping of what learners typed, and the storage queries they use.
#include "server/trainer_pages.h"

#include <gtest/gtest.h>

#include "driver/course_script.h"
#include "server/accounts.h"
#include "tests/support/lesson_fixture.h"

namespace {

using server::csv_cell;
using server::TrainerRow;

// A cell stays bare unless it holds a comma, quote, CR or LF, or begins with =, +, -, @ or a tab.
// For those first characters an apostrophe goes in front, so a spreadsheet reads text, and the
// cell is quoted even without a comma: =1+2 becomes '=1+2 inside quotes.
TEST(TrainerCsv, CellsAreQuotedAsRfc4180AndFormulasMadeHarmless) {
    // Each pair is the raw text and the exact cell expected for it. The sign counts only as the
    // first character, so a=b passes unchanged, and a timestamp keeps its inner hyphens and colons
    // bare.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"alice", "alice"},
        {"", ""},
        {"Lee, Ann", "\"Lee, Ann\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"=1+2", "\"'=1+2\""},
        {"+1", "\"'+1\""},
        {"-2", "\"'-2\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"a=b", "a=b"},
        {"2026-12-24T18:00:00Z", "2026-12-24T18:00:00Z"},
    };
    for (const auto& [text, cell] : cases) EXPECT_EQ(csv_cell(text), cell) << text;
}

// The whole output is compared as one string, so column order, row order, blank cells and the CRLF
// after the last row are all fixed here.
TEST(TrainerCsv, HasAHeaderRowAndARowPerLearnerAndCourseWithCrlfLineEnds) {
    // This row needs both kinds of quoting: the name begins with = and gets the apostrophe, while
    // the title has a comma and is only quoted.
    TrainerRow started;
    started.name = "=cmd|' /C calc'!A0";
    started.course = "/courses/demo/course.toml";
    started.course_title = "FIRST STEPS, A SALES CALL";
    started.step = 12;
    started.steps = 30;
    started.last_activity = "2026-12-24T18:00:00Z";
    // The result names become the last two header cells and their values fill the same columns
    // below, so the header depends on the rows passed in.
    started.results = {{"exercise_result", "2"}, {"intro_attempt", "one"}};
    // Only the name is set. The row must still have eight cells, hence seven commas after bob,
    // with step and finished left blank rather than written as 0 and no.
    TrainerRow not_started;
    not_started.name = "bob";
    // A copy of the started row, so course, activity and results match and the expected lines
    // differ only in name, step and finished.
    TrainerRow finished = started;
    finished.name = "carol";
    finished.step = 30;
    finished.finished = true;
    EXPECT_EQ(server::learners_csv({started, not_started, finished}),
              "learner,course,step,steps,finished,last activity,exercise_result,intro_attempt\r\n"
              "\"'=cmd|' /C calc'!A0\",\"FIRST STEPS, A SALES CALL\",12,30,no,"
              "2026-12-24T18:00:00Z,2,one\r\n"
              "bob,,,,,,,\r\n"
              "carol,\"FIRST STEPS, A SALES CALL\",30,30,yes,2026-12-24T18:00:00Z,2,one\r\n");
}

// Stored progress holds the zero-based index of the next step, while the table counts from one.
// Index 11 of 30 is shown as 12, and a finished course, whose index 30 is past the end, is shown
// as 30 and not 31.
TEST(TrainerRows, StepReachedCountsFromOneAndAFinishedCourseIsAtItsLast) {
    struct Case {
        std::size_t next_step;
        bool finished;
        std::size_t steps, shown;
    };
    for (const Case& c : std::vector<Case>{
             {0, false, 30, 1}, {11, false, 30, 12}, {29, false, 30, 30}, {30, true, 30, 30}}) {
        server::ProgressOverview entry;
        entry.learner = 1;
        entry.name = "alice";
        driver::Progress progress;
        progress.course = "/c/course.toml";
        progress.step = c.next_step;
        progress.finished = c.finished;
        progress.state.exercise_result = 3;
        progress.state.intro_attempt = "two";
        entry.progress = progress;
        entry.saved = "2026-12-24T18:00:00Z";
        // The callback takes the place of the catalogue: it gets the stored course id and gives
        // back the title and the number of steps, which progress itself doesn't hold.
        const auto rows = server::trainer_rows({entry}, [&](const std::string& course) {
            EXPECT_EQ(course, "/c/course.toml");
            return server::CourseFacts{"Demo", c.steps};
        });
        // Stops the test before rows[0] is read if no row came back.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].step, c.shown) << c.next_step;
        EXPECT_EQ(rows[0].steps, c.steps);
        EXPECT_EQ(rows[0].finished, c.finished);
        EXPECT_EQ(rows[0].course_title, "Demo");
        EXPECT_EQ(rows[0].last_activity, "2026-12-24T18:00:00Z");
        // The number 3 arrives as text, and comparing the full list shows that state fields left
        // at their defaults add no pair.
        const std::vector<std::pair<std::string, std::string>> results{{"exercise_result", "3"},
                                                                       {"intro_attempt", "two"}};
        EXPECT_EQ(rows[0].results, results);
    }
}

// A database with a trainer and two learners, one with progress and a printout.
class TrainerStorage : public ::testing::Test {
  protected:
    // Runs before each test, so every test gets its own database and may delete progress without
    // touching the others.
    void SetUp() override {
        storage = std::make_unique<server::Storage>(dir.path() / "server.db");
        // One hash serves all three accounts, because nothing in this fixture signs in with a
        // password.
        const std::string hash = server::hash_password("pw", server::HashStrength::minimum);
        trainer = storage->add_learner("tina", hash, server::Role::trainer);
        // The name is itself markup, so a page that prints it raw can be told from one that
        // escapes it. It also needs percent-encoding in links.
        alice = storage->add_learner("<b>alice</b>", hash);
        bob = storage->add_learner("bob", hash);
        driver::Progress progress;
        progress.course = course;
        progress.step = 4;
        // Byte 0x81 is u with an umlaut in code page 437. The 50 spaces imitate a padded answer
        // field, which the page has to trim.
        progress.state.answer_text[1] = "What do you \x81se today?" + std::string(50, ' ');
        progress.state.answer_text[2] = "<script>alert(1)</script> & \xc4\xc4 \x01";
        progress.state.work_text_4[1] = "OPEN THREE NEW SHOPS";
        progress.state.exercise_result = 2;
        storage->save_progress(alice, progress);
        printout = storage->add_printout(alice, course, "%PDF-1.4 alice");
    }

    // Builds a GET unless the caller sets the post flag afterwards. Query values are given already
    // decoded, so a name goes in as it is stored.
    server::TrainerRequest get(const std::string& path,
                               std::map<std::string, std::string> query = {}) {
        server::TrainerRequest request;
        request.path = path;
        request.query = std::move(query);
        request.request_token = "token-of-the-trainer";
        return request;
    }

    // Members are destroyed in reverse order, so the storage is gone before the directory that
    // holds its database file.
    test_support::TempDir dir;
    std::unique_ptr<server::Storage> storage;
    std::int64_t trainer = 0, alice = 0, bob = 0;
    std::string printout;
    const server::Catalogue catalogue =
        server::Catalogue::load({COURSE_BINARY_DIR "/courses/demo/course.toml"});
    // Has to equal the id the catalogue gives the demo course, or the pages could not find its
    // title and step count.
    const std::string course = "demo";
};

TEST_F(TrainerStorage, TheOverviewHasEveryLearnerAndNoTrainer) {
    const auto all = storage->progress_overview();
    // Both learners are listed, bob without progress too. The fatal check protects the indexing
    // below.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "<b>alice</b>");
    ASSERT_TRUE(all[0].progress.has_value());
    EXPECT_EQ(all[0].progress->step, 4u);
    EXPECT_EQ(all[0].progress->state.exercise_result, 2);
    // Twenty characters is the length of a UTC stamp such as 2026-12-24T18:00:00Z.
    EXPECT_EQ(all[0].saved.size(), 20u) << all[0].saved;
    EXPECT_EQ(all[1].name, "bob");
    EXPECT_FALSE(all[1].progress.has_value());
    // With an id the overview is narrowed to that learner. A trainer's id gives an empty list, not
    // an error.
    EXPECT_EQ(storage->progress_overview(bob).size(), 1u);
    EXPECT_TRUE(storage->progress_overview(trainer).empty());

    // This lookup takes no learner id, so it finds a printout whoever owns it. An unknown id gives
    // nullopt.
    EXPECT_EQ(storage->any_printout(printout), "%PDF-1.4 alice");
    EXPECT_EQ(storage->any_printout("0123"), std::nullopt);

    // The result tells whether anything was deleted: false for a course without stored progress,
    // true for the one alice has.
    EXPECT_FALSE(storage->reset_progress(alice, "/another/course.toml"));
    EXPECT_TRUE(storage->reset_progress(alice, course));
    EXPECT_FALSE(storage->load_progress(alice, course).has_value());
    EXPECT_EQ(storage->printouts(alice).size(), 1u) << "printouts stay";
}

TEST_F(TrainerStorage, WrittenWorkIsUnicodeAndEscaped) {
    // The callback for stopping a session runs its continuation at once and reports success. The
    // requests in this test only read pages.
    server::TrainerPages pages(*storage, catalogue,
                               [](std::int64_t, const std::function<void()>& then) {
                                   then();
                                   return true;
                               });
    const auto page = pages.answer(get("/trainer/learner", {{"name", "<b>alice</b>"}}));
    ASSERT_EQ(page.status, 200) << page.body;
    const std::string& html = page.body;
    // The newline right after the question mark is what proves the padding was cut.
    EXPECT_NE(html.find("What do you \xc3\xbcse today?\n"), std::string::npos)
        << "code page 437 as UTF-8, the padding gone:\n"
        << html;
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; \xe2\x94\x80\xe2\x94\x80"),
              std::string::npos)
        << html;
    // These two searches cover the whole page, so they also fail if the page's own template gains
    // a bare script tag.
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("<b>alice"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;alice&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(html.find("OPEN THREE NEW SHOPS"), std::string::npos);
    EXPECT_NE(html.find("FIRST STEPS OF A SALES CALL"), std::string::npos) << "the course's title";
    EXPECT_NE(html.find("/trainer/printouts/" + printout + ".pdf"), std::string::npos);
    EXPECT_NE(html.find("/trainer/watch?learner=%3Cb%3Ealice%3C%2Fb%3E"), std::string::npos);
    EXPECT_NE(html.find("content=\"token-of-the-trainer\""), std::string::npos);

    EXPECT_EQ(pages.answer(get("/trainer/learner", {{"name", "tina"}})).status, 404)
        << "a trainer is no learner";
    EXPECT_EQ(pages.answer(get("/trainer/learner", {{"name", "nobody"}})).status, 404);

    const auto table = pages.answer(get("/trainer/"));
    ASSERT_EQ(table.status, 200);
    EXPECT_NE(table.body.find("<th scope=\"col\">Step reached</th>"), std::string::npos);
    // The step count is read from the course script, so the test still holds when steps are added
    // to the demo course.
    const std::size_t steps =
        driver::load_course_script(COURSE_BINARY_DIR "/courses/demo/course.toml").steps.size();
    // Stored step 4 is shown as 5. The angle brackets around the text keep 15 from matching as 5.
    EXPECT_NE(table.body.find(">5 of " + std::to_string(steps) + "<"), std::string::npos)
        << table.body;
    EXPECT_EQ(table.body.find("tina"), std::string::npos);
}

TEST_F(TrainerStorage, AResetIsDoneOnlyOnceTheSessionHasStoppedAndOnlyWithAConfirmation) {
    bool stopped = false;
    bool reset_while_stopped = false;
    // This callback stands for the session's owner. It looks for the progress straight after
    // then() returns, which shows that the deletion happens inside the continuation and not before
    // or after the whole call.
    server::TrainerPages pages(
        *storage, catalogue, [&](std::int64_t learner, const std::function<void()>& then) {
            EXPECT_EQ(learner, alice);
            stopped = true;
            then();
            reset_while_stopped = !storage->load_progress(alice, course).has_value();
            return true;
        });
    // A GET only asks for confirmation. Its form carries the request token that the later POST is
    // to send back.
    const auto confirm =
        pages.answer(get("/trainer/reset", {{"learner", "<b>alice</b>"}, {"course", course}}));
    ASSERT_EQ(confirm.status, 200);
    EXPECT_NE(confirm.body.find("This cannot be undone"), std::string::npos);
    EXPECT_NE(confirm.body.find("method=\"post\" action=\"/trainer/reset\""), std::string::npos);
    EXPECT_NE(confirm.body.find("name=\"request_token\" value=\"token-of-the-trainer\""),
              std::string::npos);
    EXPECT_FALSE(stopped) << "the confirmation page changes nothing";
    EXPECT_TRUE(storage->load_progress(alice, course).has_value());

    server::TrainerRequest post = get("/trainer/reset");
    post.post = true;
    // Missing progress is answered with 404 before the callback is called, so a pointless reset
    // doesn't interrupt a running lesson.
    post.form = {{"learner", "bob"}, {"course", course}};
    EXPECT_EQ(pages.answer(post).status, 404) << "bob has no progress";
    EXPECT_FALSE(stopped) << "nothing to reset: bob's session is left alone";

    post.form = {{"learner", "<b>alice</b>"}, {"course", course}};
    const auto done = pages.answer(post);
    EXPECT_EQ(done.status, 303);
    // The redirect leads back to the learner's page with the name percent-encoded. The value after
    // reset= is left open.
    EXPECT_TRUE(done.location.starts_with("/trainer/learner?name=%3Cb%3Ealice%3C%2Fb%3E&reset="))
        << done.location;
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(reset_while_stopped);
}

// Returning false without calling then() means the session is still running. The progress has to
// stay, as that session could save again after a deletion, and the trainer gets 503.
TEST_F(TrainerStorage, AResetWhoseSessionWillNotStopChangesNothing) {
    server::TrainerPages pages(*storage, catalogue,
                               [](std::int64_t, const std::function<void()>&) { return false; });
    server::TrainerRequest post = get("/trainer/reset");
    post.post = true;
    post.form = {{"learner", "<b>alice</b>"}, {"course", course}};
    EXPECT_EQ(pages.answer(post).status, 503);
    EXPECT_TRUE(storage->load_progress(alice, course).has_value());
}

}  // namespace
