// The demo course from its first screen to its last with the scripted learner of
// courses/demo/keys.txt: every program runs, the learner's work reaches the course state
// and the printer, and the run ends cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "driver/progress.h"
#include "driver/session.h"
#include "tests/support/lesson_fixture.h"

namespace {

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DemoCourse, RunsToTheEndWithItsScriptedLearner) {
    test_support::TempDir dir;
    driver::RunOptions options;
    options.script = std::filesystem::path(COURSE_BINARY_DIR) / "courses/demo/course.toml";
    options.keys = std::filesystem::path(COURSE_SOURCE_DIR) / "courses/demo/keys.txt";
    options.frontend = "headless";
    options.pace_ms = 0;
    options.progress = dir.path() / "progress.toml";
    options.printer = "file:" + (dir.path() / "printout.prn").string();
    options.state_out = dir.path() / "state.json";
    options.snapshot_dir = dir.path() / "shots";
    std::ostringstream out, err;
    ASSERT_EQ(driver::run_course(options, out, err), 0) << err.str() << out.str();

    const std::string state = read(dir.path() / "state.json");
    for (const char* expected : {R"("substitutions": ["Lena", "", "Lena Ortiz", "buyer", "Northwind Office Supply")",
                                 R"("work_text_4": ["", "OPEN THREE NEW SHOPS", "CUT WASTE BY A FIFTH", "ONE INVOICE A MONTH", "")",
                                 "Good morning, Lena. I am Kim Tran of Brightline.", R"("intro_attempt": "one")"}) {
        EXPECT_NE(state.find(expected), std::string::npos) << expected;
    }
    const std::string printout = read(dir.path() / "printout.prn");
    for (const char* expected : {"How do you choose the supplies you order?", "What would you like to change in that?",
                                 "and I would like about twenty minutes of your time."}) {
        EXPECT_NE(printout.find(expected), std::string::npos) << expected;
    }
    EXPECT_TRUE(driver::load_progress(dir.path() / "progress.toml", options.script)->finished);
    // A text and an image snapshot at every key wait: well over a hundred screens.
    int snapshots = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "shots"))
        snapshots += entry.path().extension() == ".png";
    EXPECT_GT(snapshots, 100);
}

}  // namespace
