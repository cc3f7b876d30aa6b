// Several courses in one server: the catalogue of course scripts and folders, the learners'
// assignments, the page's choice of a course on its connection, progress kept per course
// when a learner switches, and the command line's refusals.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "driver/progress.h"
#include "server/accounts.h"
#include "server/catalogue.h"
#include "server/commands.h"
#include "server/protocol.h"
#include "server/web_server.h"
#include "tests/page_client/page_client.h"
#include "tests/support/lesson_fixture.h"

namespace {

using namespace std::chrono_literals;
using test_support::PageSocket;
using test_support::TempDir;

// The build defines COURSE_BINARY_DIR as a string literal, which the compiler joins with the rest
// of the path. The demo course is thus read from the build tree.
const std::filesystem::path kDemo = COURSE_BINARY_DIR "/courses/demo/course.toml";

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A tiny course of three steps: each waits for the space bar under "NAME: space bar".
std::string tiny_course(const std::string& name, int steps = 3) {
    std::string script = "[course]\ntitle = \"" + name +
                         " course\"\ndata = \"data\"\ntext = \"UNIT1.DAT\"\n\n[state]\n"
                         "next_step = 1\nprompt_position = \"2579\"\nprompt_texts = [\"\", \"" +
                         name + ": space bar\", \"\", \"\"]\nhandback_code = 1\n";
    // The steps are identical and show the same prompt, so the screen text cannot tell one step
    // from the next. Tests follow a run by counting key waits and by reading the saved progress.
    for (int step = 0; step < steps; ++step)
        script += "\n[[step]]\nprogram = \"pronoun_setup\"\nstate = { next_step = 1 }\n";
    return script;
}

// Writes FOLDER/course.toml and its data below `dir`; returns the script.
std::filesystem::path write_course(const TempDir& dir, const std::string& folder,
                                   const std::string& script) {
    // The script names its data folder and text file relative to itself, so both must lie below
    // the same folder. That folder's name also becomes the course's id, because the script is
    // called course.toml.
    dir.write(folder + "/data/UNIT1.DAT", test_support::records({"<Entry", " one.", ">"}));
    return dir.write(folder + "/course.toml", script);
}

// Beta is written before alpha but listed after it, so the courses within one folder come in order
// of id, while the arguments keep their own order: centre, then sales, then demo. The notes folder
// has no course.toml and is passed over without an error.
TEST(Catalogue, CoursesFromScriptsAndFoldersWithTheirIdsTitlesAndSteps) {
    TempDir dir;
    write_course(dir, "centre/beta", tiny_course("Beta", 2));
    write_course(dir, "centre/alpha", tiny_course("Alpha"));
    dir.write("centre/notes/readme.txt", "not a course");
    dir.write("single/data/UNIT1.DAT", test_support::records({"<Entry", ">"}));
    const auto single = dir.write("single/sales.toml", tiny_course("Sales", 1));
    const auto catalogue = server::Catalogue::load({dir.path() / "centre", single, kDemo});
    std::vector<std::string> ids, titles;
    std::vector<std::size_t> steps;
    for (const auto& course : catalogue.courses()) {
        ids.push_back(course.id);
        titles.push_back(course.title);
        steps.push_back(course.steps);
        EXPECT_TRUE(course.script.is_absolute()) << course.script;
    }
    // sales takes its id from the script's file name, since that is not course.toml; the other
    // three take theirs from the folder that holds the script.
    EXPECT_EQ(ids, (std::vector<std::string>{"alpha", "beta", "sales", "demo"}));
    EXPECT_EQ(titles[0], "Alpha course");
    EXPECT_EQ(titles[2], "Sales course");
    EXPECT_EQ(steps[0], 3u);
    EXPECT_EQ(steps[1], 2u);
    ASSERT_NE(catalogue.find("beta"), nullptr);
    EXPECT_EQ(catalogue.find("beta")->script, dir.path() / "centre/beta/course.toml");
    EXPECT_EQ(catalogue.find("gamma"), nullptr);
    // A folder that is one course's own is that course.
    EXPECT_EQ(server::Catalogue::load({dir.path() / "centre/alpha"}).courses().at(0).id, "alpha");
    // The id does not depend on where the courses are kept, nor on how the path is written.
    EXPECT_EQ(server::course_id_of("/srv/a/../courses/alpha/./course.toml"), "alpha");
    // Saved records may carry either a script's path or a bare id, and both must lead to the same
    // course. The path need not exist, as only its text is used.
    EXPECT_EQ(server::stored_course_id("/old/place/alpha/course.toml"), "alpha");
    EXPECT_EQ(server::stored_course_id("alpha"), "alpha");
}

// Runs `course` as the command line does, in this process: the status and what it wrote.
struct CommandResult {
    // Stays at -1 when the commands return no status, which keeps that case apart from the
    // statuses 0, 1 and 2 that the tests expect.
    int status = -1;
    std::string out, err;
};
// Unlike a plain parse, this turns CLI11's errors into a result, so tests can check refusals from
// the parser and from the commands in the same way.
CommandResult run_command(std::vector<std::string> arguments) {
    CLI::App app("course");
    server::Commands commands(app, kDemo);
    // The first entry stands in the place of the program's name, which CLI11 does not treat as an
    // argument. The pointers added after it borrow from `arguments`, which must stay unchanged
    // until parsing is over.
    std::vector<const char*> argv{"course"};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    std::ostringstream out, err;
    CommandResult result;
    try {
        app.parse(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
    } catch (const CLI::ParseError& error) {
        // CLI11 has a different exit code for each kind of error. They are folded into 2 here, so
        // that 2 means the command line was refused and 1 means a command ran and failed; a
        // request for help gives 0.
        result.status = app.exit(error, out, err) == 0 ? 0 : 2;
        result.out = out.str();
        result.err = err.str();
        return result;
    }
    result.status = commands.run(out, err).value_or(-1);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// Each row fails on one thing only. Status 2 marks what the parser can refuse by itself, such as a
// malformed id or a missing argument; status 1 marks what takes a look at the courses or the
// database.
TEST(CourseCommands, BadInputsAreRefusedWithWhatIsWrong) {
    TempDir dir;
    const std::string db = (dir.path() / "server.db").string();
    write_course(dir, "centre/alpha", tiny_course("Alpha"));
    write_course(dir, "other/alpha", tiny_course("Other alpha"));
    // The title is a number where text is expected, so the message has to name both the script and
    // the key at fault.
    dir.write("broken/course.toml", "[course]\ntitle = 3\n");
    // This folder exists but holds no course script, which is found only on loading and gives
    // status 1. The folder "nosuch" does not exist, which the parser refuses with status 2.
    std::filesystem::create_directories(dir.path() / "empty/nothing");
    write_course(dir, "named/two words", tiny_course("Spaced"));
    {
        // The inner block ends this storage object before any command opens the same database
        // file.
        server::Storage storage(db);
        storage.add_learner("alice", "h");
        storage.add_learner("tom", "h", server::Role::trainer);
    }
    const std::string centre = (dir.path() / "centre").string();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> said;  // parts of the error message
    };
    const std::vector<Case> cases = {
        {{"serve", (dir.path() / "empty").string(), "--db", db},
         1,
         {"holds no course", "FOLDER/NAME/course.toml", "empty"}},
        {{"serve", centre, (dir.path() / "broken/course.toml").string(), "--db", db},
         1,
         {"broken/course.toml", "does not load", "title"}},
        {{"serve", centre, (dir.path() / "other").string(), "--db", db},
         1,
         {"two courses have the id \"alpha\"", "centre/alpha", "other/alpha"}},
        {{"serve", (dir.path() / "named").string(), "--db", db},
         1,
         {"\"two words\"", "cannot be a course's id", "rename its folder"}},
        {{"serve", (dir.path() / "nosuch").string(), "--db", db}, 2, {"nosuch"}},
        {{"learners", "--db", db, "assign", "nobody", "alpha"},
         1,
         {"no learner called \"nobody\""}},
        {{"learners", "--db", db, "assign", "tom", "alpha"}, 1, {"\"tom\" is a trainer"}},
        {{"learners", "--db", db, "assign", "alice", "../alpha"},
         2,
         {"\"../alpha\" is not a course's id"}},
        {{"learners", "--db", db, "assign", "alice", ""}, 2, {"is not a course's id"}},
        {{"learners", "--db", db, "unassign", "alice", "alpha"},
         1,
         {"\"alpha\" is not assigned to \"alice\""}},
        {{"learners", "--db", db, "assign", "alice"}, 2, {"course"}},
        {{"trainers", "--db", db, "assign", "tom", "alpha"}, 2, {"subcommand"}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& argument : c.arguments) line += argument + " ";
        SCOPED_TRACE(line);
        const CommandResult result = run_command(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        // Only the error stream is searched, so a refusal written to the normal output would fail
        // here.
        for (const auto& part : c.said) EXPECT_TRUE(has(result.err, part)) << result.err;
    }
}

// No course script is written in this test: assigning stores an id and does not ask whether such a
// course exists. A learner without any assignment may open every course served, so an empty list
// means no limit.
TEST(CourseCommands, AssignListAndUnassignKeepTheCoursesInTheDatabase) {
    TempDir dir;
    const std::string db = (dir.path() / "server.db").string();
    std::int64_t alice = 0;
    {
        server::Storage storage(db);
        alice = storage.add_learner("alice", "h");
        storage.add_learner("bob", "h");
    }
    // Runs the command anew at each call, so it shows what the database holds at that moment.
    const auto list = [&] { return run_command({"learners", "--db", db, "list"}).out; };
    EXPECT_TRUE(has(list(), "alice  added")) << list();
    EXPECT_TRUE(has(list(), "courses: every course served")) << list();

    CommandResult result = run_command({"learners", "--db", db, "assign", "alice", "beta"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(has(result.out, "may open the course \"beta\"")) << result.out;
    result = run_command({"learners", "--db", db, "assign", "alice", "alpha"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Assigning the same course twice is a success that says so, and must not add a second entry.
    // The check of the storage below expects exactly two courses, in order of id although beta was
    // assigned first.
    result = run_command({"learners", "--db", db, "assign", "alice", "alpha"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(has(result.out, "already")) << result.out;
    {
        server::Storage storage(db);
        EXPECT_EQ(storage.assigned_courses(alice), (std::vector<std::string>{"alpha", "beta"}));
    }
    const std::string listed = list();
    // The listing is cut at its first newline: alice's line comes before it and bob's after it, so
    // each one's courses are checked apart.
    EXPECT_TRUE(has(listed.substr(0, listed.find('\n')), "courses: alpha, beta")) << listed;
    EXPECT_TRUE(has(listed.substr(listed.find('\n')), "courses: every course served"))
        << "bob has none: " << listed;

    result = run_command({"learners", "--db", db, "unassign", "alice", "alpha"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(has(result.out, "every course")) << "beta is still hers: " << result.out;
    // Taking away the last assignment widens what alice may open, from beta alone to every course.
    // The command has to say so, and must not say it while one assignment is left.
    result = run_command({"learners", "--db", db, "unassign", "alice", "beta"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(has(result.out, "every course served")) << result.out;
    // A learner removed takes their assignments along.
    run_command({"learners", "--db", db, "assign", "alice", "alpha"});
    run_command({"learners", "--db", db, "remove", "alice"});
    server::Storage storage(db);
    // A new learner of the same name would show any assignment left behind, should the removed
    // learner's id be given out again.
    const auto again = storage.add_learner("alice", "h");
    EXPECT_TRUE(storage.assigned_courses(again).empty());
}

// A server on a free loopback port serving the courses "alpha" and "beta".
class TwoCourses : public ::testing::Test {
  protected:
    // Prepares everything but does not start the server, so a test can still add assignments,
    // progress or printouts that must be there from the beginning; it then calls start() itself.
    // Port 0 lets the system pick a free port, which start() reads back.
    void SetUp() override {
        alpha_script = write_course(dir, "courses/alpha", tiny_course("Alpha"));
        beta_script = write_course(dir, "courses/beta", tiny_course("Beta"));
        storage = std::make_unique<server::Storage>(dir.path() / "server.db");
        for (const char* name : {"alice", "bob"})
            ids[name] = storage->add_learner(
                name,
                server::hash_password(std::string(name) + "-pw", server::HashStrength::minimum));
        settings.port = 0;
        settings.catalogue = server::Catalogue::load({dir.path() / "courses"});
        settings.course = {alpha_script, 0.0, dir.path()};
        settings.hash_strength = server::HashStrength::minimum;
    }
    void start() {
        web = std::make_unique<test_support::ServingServer>(*storage, settings);
        port = web->port();
    }
    // Stops the server while the storage it uses and the folder with the database still exist. The
    // pages opened in a test are gone by then, as they are local to its body.
    void TearDown() override { web.reset(); }
    test_support::WebAddress address() const { return {"127.0.0.1", port}; }
    // Relies on the passwords that SetUp forms as the name followed by "-pw". Each call signs in
    // again, so a test that needs one sign-in throughout keeps the cookie it got.
    std::string cookie_of(const std::string& name) {
        const auto answer = test_support::sign_in(address(), name, name + "-pw");
        EXPECT_EQ(answer.status, 200) << answer.body;
        return test_support::cookie_value(answer.cookie);
    }
    std::string courses(const std::string& cookie) {
        test_support::HttpRequest request;
        request.target = "/api/courses";
        request.cookie = cookie;
        const auto answer = test_support::http_request(address(), request);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.body;
    }
    // Opens the page's connection to `target` and says hello.
    std::unique_ptr<PageSocket> open(const std::string& cookie, const std::string& target) {
        auto page = std::make_unique<PageSocket>();
        // A course that is refused still gets 101 here: the refusal comes later as a close code
        // and a reason, which the caller reads from the returned page.
        EXPECT_EQ(page->connect(address(), cookie, address().origin(), target), 101) << target;
        page->send(std::string{char(0x81), char(1), char(server::wire::kVersion)});
        return page;
    }
    // Presses the space bar and waits for the next key wait.
    void space(PageSocket& page) {
        // The count is read before the key is sent, so the wait already on screen cannot be taken
        // for the new one. The page must be at a key wait when this is called. It does not suit a
        // course's last step, after which no further wait comes.
        const int waits = page.model.waits;
        page.send(server::wire::key_message(" "));
        ASSERT_TRUE(page.read_until_waiting(waits + 1)) << page.model.text();
    }
    std::size_t steps_done(const std::string& name, const std::string& course) {
        // ids[name] would quietly add an unknown name with id 0, so only names from SetUp may be
        // passed. A result of 0 covers both no saved progress and progress at the start; tests
        // that must tell them apart call load_progress themselves.
        const auto saved = storage->load_progress(ids[name], course);
        return saved ? saved->step : 0;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the storage
    // and the server that use files in it.
    TempDir dir;
    std::filesystem::path alpha_script, beta_script;
    std::unique_ptr<server::Storage> storage;
    std::map<std::string, std::int64_t> ids;
    server::ServerSettings settings;
    std::unique_ptr<test_support::ServingServer> web;
    unsigned short port = 0;
};

TEST_F(TwoCourses, BothCoursesRunAtOnceForTwoLearnersEachWithItsOwnScreen) {
    start();
    auto alice = open(cookie_of("alice"), "/ws?course=alpha");
    auto bob = open(cookie_of("bob"), "/ws?course=beta");
    ASSERT_TRUE(alice->read_until_text("Alpha: space bar")) << alice->model.text();
    ASSERT_TRUE(bob->read_until_text("Beta: space bar")) << bob->model.text();
    ASSERT_TRUE(alice->read_until_waiting(1));
    ASSERT_TRUE(bob->read_until_waiting(1));
    // One key press for alice and two for bob: the different counts would show it if a key or a
    // saved step went to the wrong session.
    space(*alice);
    space(*bob);
    space(*bob);
    EXPECT_EQ(web->running_sessions(), 2u);
    EXPECT_FALSE(has(alice->model.text(), "Beta")) << alice->model.text();
    EXPECT_EQ(steps_done("alice", "alpha"), 1u);
    EXPECT_EQ(steps_done("bob", "beta"), 2u);
    EXPECT_FALSE(storage->load_progress(ids["alice"], "beta")) << "alice never opened beta";
}

TEST_F(TwoCourses, ALearnerAssignedOneCourseCannotOpenTheOther) {
    // A single assignment is enough to limit bob to that course, while alice, who has none, could
    // open both.
    storage->assign_course(ids["bob"], "alpha");
    start();
    const std::string cookie = cookie_of("bob");
    const std::string listed = courses(cookie);
    EXPECT_TRUE(has(listed, "\"id\": \"alpha\"")) << listed;
    EXPECT_FALSE(has(listed, "beta")) << listed;
    struct Case {
        std::string target;
        std::string reason;
    };
    // beta is served and gamma is not, yet both get the same wording, so the answer does not tell
    // bob which other courses exist. The third target decodes to "../beta", which is refused as a
    // name before any question of assignment.
    for (const Case& c : std::vector<Case>{
             {"/ws?course=beta", "the course \"beta\" is not one of your courses"},
             {"/ws?course=gamma", "the course \"gamma\" is not one of your courses"},
             {"/ws?course=%2E%2E%2Fbeta", "there is no course of that name"},
         }) {
        SCOPED_TRACE(c.target);
        auto page = open(cookie, c.target);
        EXPECT_EQ(page->close_code(), 4003);
        EXPECT_EQ(page->close_reason(), c.reason);
        EXPECT_TRUE(page->model.text().find("Beta") == std::string::npos);
    }
    EXPECT_EQ(web->running_sessions(), 0u) << "nothing was started for the refused course";
    // Bob's only course opens at once, without naming it.
    auto page = open(cookie, "/ws");
    ASSERT_TRUE(page->read_until_text("Alpha: space bar")) << page->model.text();
    // A broken address is refused before the connection opens.
    PageSocket broken;
    EXPECT_EQ(broken.connect(address(), cookie, address().origin(), "/ws?course=%zz"), 400);
}

TEST_F(TwoCourses, TheChoiceListsEachCourseWithHowFarTheLearnerIs) {
    // An assignment limits bob even if its course is not served. His list must come out empty and
    // not fall back to every course, as it would with no assignment.
    storage->assign_course(ids["bob"], "gamma");  // a course this server does not serve
    start();
    const std::string cookie = cookie_of("alice");
    // The whole answer is compared as text, so the order of the keys, the spacing and the order of
    // the courses all count. A change to the format has to be made here too.
    EXPECT_EQ(courses(cookie),
              "{\"courses\": ["
              "{\"id\": \"alpha\", \"title\": \"Alpha course\", \"steps\": 3, \"started\": false, "
              "\"done\": 0, \"finished\": false, \"printouts\": 0}, "
              "{\"id\": \"beta\", \"title\": \"Beta course\", \"steps\": 3, \"started\": false, "
              "\"done\": 0, \"finished\": false, \"printouts\": 0}], \"running\": null}");
    {
        // With two courses and none running, the page must name one.
        auto page = open(cookie, "/ws");
        // 4004 means that the learner has courses but named none, while 4003 means that the course
        // is refused or there is nothing to open. The page can offer the choice in the first case
        // only.
        EXPECT_EQ(page->close_code(), 4004);
        EXPECT_EQ(page->close_reason(), "choose one of your courses first");
    }
    auto page = open(cookie, "/ws?course=beta");
    ASSERT_TRUE(page->read_until_waiting(1));
    for (int i = 0; i < 2; ++i) {
        space(*page);
        // A failed ASSERT inside space() leaves only that function, so the loop has to check for
        // it and stop the test itself.
        if (testing::Test::HasFatalFailure()) return;
    }
    ASSERT_TRUE(page->read_until_text("Beta: space bar"));
    const std::string listed = courses(cookie);
    EXPECT_TRUE(has(listed,
                    "{\"id\": \"beta\", \"title\": \"Beta course\", \"steps\": 3, "
                    "\"started\": true, \"done\": 2, \"finished\": false"))
        << listed;
    EXPECT_TRUE(has(listed, "\"running\": \"beta\"")) << listed;
    // Without a name, a page that comes back opens the course that runs.
    auto back = open(cookie, "/ws");
    // The same address was closed with 4004 earlier in this test. Now beta is running, and that
    // settles which course is meant.
    ASSERT_TRUE(back->read_until_text("Beta: space bar")) << back->model.text();

    // Bob's only assigned course is not served here: there is nothing for him to open.
    const std::string bob = cookie_of("bob");
    EXPECT_EQ(courses(bob), "{\"courses\": [], \"running\": null}");
    auto none = open(bob, "/ws");
    EXPECT_EQ(none->close_code(), 4003);
    EXPECT_TRUE(has(none->close_reason(), "ask your trainer")) << none->close_reason();
}

TEST_F(TwoCourses, SwitchingCoursesEndsTheRunningOneAndKeepsBothProgresses) {
    start();
    const std::string cookie = cookie_of("alice");
    auto alpha = open(cookie, "/ws?course=alpha");
    ASSERT_TRUE(alpha->read_until_waiting(1));
    space(*alpha);
    ASSERT_EQ(steps_done("alice", "alpha"), 1u);

    // Opening beta (in another window) ends the alpha run: that window is told so.
    auto beta = open(cookie, "/ws?course=beta");
    ASSERT_TRUE(beta->read_until_text("Beta: space bar")) << beta->model.text();
    ASSERT_TRUE(beta->read_until_waiting(1));
    // The notice reaches the alpha window on its own connection, at no fixed time after beta
    // opens. Up to 50 reads of 100 ms give it about five seconds, and the loop ends as soon as it
    // arrives.
    for (int i = 0; i < 50 && alpha->model.ended.empty(); ++i) alpha->read_one(100ms);
    ASSERT_FALSE(alpha->model.ended.empty()) << "the alpha window was not told";
    EXPECT_TRUE(has(alpha->model.ended.back(), "you opened another course"))
        << alpha->model.ended.back();
    EXPECT_TRUE(has(alpha->model.ended.back(), "progress is kept")) << alpha->model.ended.back();
    space(*beta);
    space(*beta);
    EXPECT_EQ(steps_done("alice", "beta"), 2u);
    EXPECT_EQ(steps_done("alice", "alpha"), 1u) << "alpha's progress is kept";
    EXPECT_EQ(web->running_sessions(), 1u) << "one running session per learner";

    // Back to alpha: it goes on at its second step, and beta's progress stays.
    beta.reset();
    alpha = open(cookie, "/ws?course=alpha");
    ASSERT_TRUE(alpha->read_until_text("Alpha: space bar")) << alpha->model.text();
    ASSERT_TRUE(alpha->read_until_waiting(1));
    // The count tells going on from starting over: from the saved step 1 this key press leads to
    // 2, while a fresh run would save 1 again.
    space(*alpha);
    EXPECT_EQ(steps_done("alice", "alpha"), 2u) << "alpha went on from its saved step";
    EXPECT_EQ(steps_done("alice", "beta"), 2u);
    const std::string listed = courses(cookie);
    EXPECT_TRUE(has(listed,
                    "\"id\": \"alpha\", \"title\": \"Alpha course\", \"steps\": 3, "
                    "\"started\": true, \"done\": 2"))
        << listed;
    EXPECT_TRUE(has(listed,
                    "\"id\": \"beta\", \"title\": \"Beta course\", \"steps\": 3, "
                    "\"started\": true, \"done\": 2"))
        << listed;
}

TEST_F(TwoCourses, ProgressKeptUnderTheScriptsPathByAnOlderServerIsTakenUp) {
    // An older server named the course by its script's absolute path.
    driver::Progress old{driver::progress_course_id(alpha_script), 2, false, "UNIT1.DAT", {}, {}};
    // Two of the three steps are already done in this record, whose course is a path and not an
    // id. It is saved before the server starts, and the list must show it as alpha's progress.
    storage->save_progress(ids["alice"], old);
    start();
    const std::string cookie = cookie_of("alice");
    EXPECT_TRUE(has(courses(cookie),
                    "\"id\": \"alpha\", \"title\": \"Alpha course\", "
                    "\"steps\": 3, \"started\": true, \"done\": 2"))
        << courses(cookie);
    auto page = open(cookie, "/ws?course=alpha");
    ASSERT_TRUE(page->read_until_waiting(1));
    // Sent directly and not through space(), because this finishes the third and last step: the
    // course ends and no new key wait would ever come.
    page->send(server::wire::key_message(" "));
    // The last step done, the course is finished: saved under the course's id.
    for (int i = 0; i < 50 && page->model.ended.empty(); ++i) page->read_one(100ms);
    ASSERT_FALSE(page->model.ended.empty());
    EXPECT_TRUE(has(page->model.ended.back(), "finished")) << page->model.ended.back();
    // Asks for the id and not the path, so finishing the course must have left a record under the
    // new name.
    const auto saved = storage->load_progress(ids["alice"], "alpha");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->finished);
}

TEST_F(TwoCourses, PrintoutsAreListedWithTheirCourseAndNumberedWithinIt) {
    storage->add_printout(ids["alice"], "alpha", "%PDF-a1");
    storage->add_printout(ids["alice"], "beta", "%PDF-b1");
    // Stored under the script's path, this one must still count as alpha's. It becomes alpha's
    // Printout 2, although it is alice's third, because beta's printout in between has a numbering
    // of its own.
    storage->add_printout(ids["alice"], alpha_script.string(), "%PDF-a2");  // an older server's
    storage->add_printout(ids["bob"], "alpha", "%PDF-bob");
    start();
    test_support::HttpRequest request;
    request.target = "/api/printouts";
    request.cookie = cookie_of("alice");
    const std::string body = test_support::http_request(address(), request).body;
    std::vector<std::string> seen;
    // The search text includes the quote before title, so it does not match inside "course_title"
    // and finds each entry once. Each piece is cut off before the creation time, which differs
    // from run to run.
    for (std::size_t at = body.find("\"title\""); at != std::string::npos;
         at = body.find("\"title\"", at + 1))
        seen.push_back(body.substr(at, body.find(", \"created\"", at) - at));
    EXPECT_EQ(seen, (std::vector<std::string>{"\"title\": \"Printout 1\", \"course\": \"alpha\", "
                                              "\"course_title\": \"Alpha course\"",
                                              "\"title\": \"Printout 1\", \"course\": \"beta\", "
                                              "\"course_title\": \"Beta course\"",
                                              "\"title\": \"Printout 2\", \"course\": \"alpha\", "
                                              "\"course_title\": \"Alpha course\""}))
        << body;
    // Two and not three, since bob's printout for the same course is not alice's. Printouts alone
    // do not make a course started, as that depends on saved progress.
    EXPECT_TRUE(has(courses(request.cookie),
                    "\"id\": \"alpha\", \"title\": \"Alpha course\", "
                    "\"steps\": 3, \"started\": false, \"done\": 0, "
                    "\"finished\": false, \"printouts\": 2"))
        << courses(request.cookie);
}

}  // namespace
