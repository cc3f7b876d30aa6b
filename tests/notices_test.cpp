// The course's own screens and notices in a run: the welcome-back screen on resume (space bar
// goes on, F starts again), a notice when a printout is written, the closing screen, and none
// of them in a headless or scripted run unless --notices asks for them.
#include "driver/notices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/session.h"
#include "tests/support/lesson_fixture.h"
#include "tests/support/small_courses.h"

namespace {

using test_support::read_file;
using test_support::TempDir;

const std::string kReportCourse = test_support::report_course("Report course");
const std::string kTwoStepCourse = test_support::two_step_course("Two steps");

struct Notices : ::testing::Test {
    TempDir dir;
    std::ostringstream out, err;
    int runs = 0;

    void SetUp() override {
        dir.write("data/unit1.dat",
                  test_support::records({"<Entry", " one.", ">", " Second", " section.", ">"}));
    }

    // One headless run with these keys; its snapshots go to shots-N.
    int run(const std::string& course, const std::string& keys, bool notices) {
        driver::RunOptions options;
        options.script = dir.write("course.toml", course);
        options.frontend = "headless";
        options.keys = dir.write("keys.txt", keys);
        options.progress = dir.path() / "progress.toml";
        options.printer = "file:" + (dir.path() / "report.prn").string();
        options.snapshot_dir = dir.path() / ("shots-" + std::to_string(++runs));
        options.notices = notices;
        out.str("");
        err.str("");
        return driver::run_course(options, out, err);
    }

    // Every snapshot of the last run, in order, as one text.
    std::string snapshots() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry :
             std::filesystem::directory_iterator(dir.path() / ("shots-" + std::to_string(runs))))
            if (entry.path().extension() == ".txt") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::string all;
        for (const auto& file : files) all += read_file(file);
        return all;
    }
};

TEST_F(Notices, AScriptedHeadlessRunSeesNoneOfThem) {
    ASSERT_EQ(run(kReportCourse, " ", false), 0) << err.str();
    EXPECT_EQ(snapshots().find("The course is finished."), std::string::npos);
    EXPECT_EQ(out.str().find("course: Raw printer output"), std::string::npos) << out.str();

    // Stopped at the second step, then resumed: the course goes straight on.
    ASSERT_EQ(run(kTwoStepCourse, " ", false), 1);
    ASSERT_EQ(run(kTwoStepCourse, " ", false), 0) << err.str();
    EXPECT_NE(out.str().find("going on at step 2 of 2"), std::string::npos) << out.str();
    EXPECT_EQ(snapshots().find("Welcome back"), std::string::npos);
}

TEST_F(Notices, AskedForThePrintoutIsNoticedAndTheClosingScreenWaitsForAKey) {
    // The report's own keys are no longer enough: the closing screen waits for one more.
    ASSERT_EQ(run(kReportCourse, " ", true), 1);
    EXPECT_NE(err.str().find("The course is finished."), std::string::npos) << err.str();

    ASSERT_EQ(run(kReportCourse, "  ", true), 0) << err.str();
    EXPECT_NE(out.str().find("course: Raw printer output ("), std::string::npos) << out.str();
    const std::string shots = snapshots();
    EXPECT_NE(shots.find("The course is finished."), std::string::npos) << shots;
    EXPECT_NE(shots.find("Raw printer output ("), std::string::npos) << shots;
    EXPECT_EQ(shots.find("Printouts are kept in"), std::string::npos)
        << "printouts went to a file of the trainer's choice, not to the printout directory";
}

TEST_F(Notices, WelcomeBackGoesOnWithTheSpaceBarOrStartsAgainWithF) {
    struct Case {
        const char* name;
        std::string keys;  // the welcome screen's key, the course's keys, the closing key
        const char* said;
    };
    // Each key script holds exactly the keys its way needs: one short and the run stops
    // waiting for a key, so going on where F was typed, or starting again on the space bar,
    // would fail.
    const Case cases[] = {
        {"space bar: on at step 2", "   ", "going on at step 2 of 2"},
        {"F: the course again from step 1", "F   ", "the learner chose to start the course again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.path() / "progress.toml");
        ASSERT_EQ(run(kTwoStepCourse, " ", false), 1);  // stops waiting at step 2
        ASSERT_EQ(run(kTwoStepCourse, c.keys, true), 0) << err.str();
        EXPECT_NE(out.str().find(c.said), std::string::npos) << out.str();
        const std::string shots = snapshots();
        EXPECT_NE(shots.find("Welcome back: going on at step 2 of 2."), std::string::npos) << shots;
        EXPECT_NE(shots.find("Space bar to go on, F to start the course again"), std::string::npos);
        EXPECT_NE(shots.find("The course is finished."), std::string::npos);
    }
}

TEST(ShownOnPc, CharactersThePcLacksBecomeQuestionMarks) {
    EXPECT_EQ(driver::shown_on_pc("caf\xC3\xA9 \xE2\x82\xAC 1"), "caf\x82 ? 1");
    EXPECT_EQ(driver::shown_on_pc("\xF0\x9F\x98\x80!"), "?!");
}

}  // namespace
