// The demo course from its first screen to its last with the scripted learner of
// courses/demo/keys.txt: every program runs, the learner's work reaches the course state
// and the printer, and the run ends cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "driver/progress.h"
#include "driver/session.h"
#include "platform/frontends/headless/png.h"
#include "tests/support/lesson_fixture.h"

namespace {

using test_support::read_file;

const std::filesystem::path kGolden =
    std::filesystem::path(COURSE_SOURCE_DIR) / "tests/golden/demo";

// The first snapshot of `program` whose screen text holds `text`.
std::filesystem::path find_snapshot(const std::filesystem::path& dir, const std::string& program,
                                    const std::string& text) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".txt" &&
            entry.path().filename().string().find("-" + program + ".") != std::string::npos)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file);
        std::stringstream content;
        content << in.rdbuf();
        if (content.str().find(text) != std::string::npos) return file;
    }
    return {};
}

// Compares a snapshot with its golden copy; on a mismatch the actual file is written beside
// the golden one. COURSE_UPDATE_GOLDEN=1 makes the actual files the golden ones.
void expect_golden(const std::filesystem::path& actual, const std::string& name) {
    const auto golden = kGolden / name;
    if (std::getenv("COURSE_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(kGolden);
        std::filesystem::copy_file(actual, golden,
                                   std::filesystem::copy_options::overwrite_existing);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(golden))
        << golden << " is missing; run COURSE_UPDATE_GOLDEN=1 "
        << "build/default/tests/demo_course_test";
    bool same;
    if (actual.extension() == ".png") {
        const pc::Image a = frontends::load_png(actual), g = frontends::load_png(golden);
        same = a.width == g.width && a.height == g.height && a.pixels == g.pixels;
    } else {
        same = read_file(actual) == read_file(golden);
    }
    if (!same) {
        auto beside = golden;
        beside.replace_extension(".actual" + actual.extension().string());
        std::filesystem::copy_file(actual, beside,
                                   std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << "the screen differs from " << golden << "; the actual one is in " << beside
                      << ". If the change is right: COURSE_UPDATE_GOLDEN=1 "
                         "build/default/tests/demo_course_test";
    }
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
    EXPECT_EQ(err.str(), "");  // no program noted a problem (such as a picture past an edge)

    const std::string state = read_file(dir.path() / "state.json");
    for (
        const char* expected :
        {R"("substitutions": ["Lena", "", "Lena Ortiz", "buyer", "Northwind Office Supply")",
         R"("work_text_4": ["", "OPEN THREE NEW SHOPS", "CUT WASTE BY A FIFTH", "ONE INVOICE A MONTH", "")",
         "Good morning, Lena. I am Kim Tran of Brightline.", R"("intro_attempt": "one")"}) {
        EXPECT_NE(state.find(expected), std::string::npos) << expected;
    }
    const std::string printout = read_file(dir.path() / "printout.prn");
    for (const char* expected :
         {"How do you choose the supplies you order?", "What would you like to change in that?",
          "and I would like about twenty minutes of your time."}) {
        EXPECT_NE(printout.find(expected), std::string::npos) << expected;
    }
    EXPECT_TRUE(driver::load_progress(dir.path() / "progress.toml", options.script)->finished);
    // A text and an image snapshot at every key wait: well over a hundred screens.
    int snapshots = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "shots"))
        snapshots += entry.path().extension() == ".png";
    EXPECT_GT(snapshots, 100);

    // A few key screens, as text with colours and as pictures, against the committed goldens.
    struct Screen {
        const char* program;
        const char* shows;
        const char* golden;
    };
    const Screen screens[] = {
        {"call_phases_menu", "Every sales call, short or long", "phases-menu"},
        {"question_exercise", "Well done.", "question-checklist"},
        {"statement_exercise", "What does Lena want to achieve?", "statement-answer"},
        {"text_page", "Confirm what was agreed", "agreement-screen"},
    };
    for (const auto& screen : screens) {
        const auto text = find_snapshot(dir.path() / "shots", screen.program, screen.shows);
        ASSERT_FALSE(text.empty())
            << "no snapshot of " << screen.program << " shows \"" << screen.shows << "\"";
        auto picture = text;
        picture.replace_extension(".png");
        expect_golden(text, std::string(screen.golden) + ".txt");
        expect_golden(picture, std::string(screen.golden) + ".png");
    }
}

}  // namespace
