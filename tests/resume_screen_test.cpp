// A run of the demo course stopped at the start of a step and resumed later starts that step
// on the very screen the uninterrupted run had there: text, colours and pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "driver/progress.h"
#include "driver/session.h"
#include "platform/frontends/headless/png.h"
#include "tests/support/lesson_fixture.h"

namespace {

using test_support::read_file;

const std::filesystem::path kCourse =
    std::filesystem::path(COURSE_BINARY_DIR) / "courses/demo/course.toml";

// The keys of a key script one by one, each as key-script text ("{Space*3}" becomes three
// "{Space}"), without comments and line breaks.
std::vector<std::string> script_keys(const std::string& script) {
    std::vector<std::string> keys;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '#') continue;
        for (std::size_t i = 0; i < line.size();) {
            if (line.compare(i, 2, "{{") == 0) {
                keys.push_back("{{");
                i += 2;
            } else if (line[i] == '{') {
                const std::size_t end = line.find('}', i);
                std::string name = line.substr(i + 1, end - i - 1);
                int times = 1;
                if (const auto star = name.find('*'); star != std::string::npos) {
                    times = std::stoi(name.substr(star + 1));
                    name = name.substr(0, star);
                }
                for (int n = 0; n < times; ++n) keys.push_back("{" + name + "}");
                i = end + 1;
            } else {
                // One UTF-8 character.
                std::size_t length = 1;
                while (i + length < line.size() &&
                       (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80)
                    ++length;
                keys.push_back(line.substr(i, length));
                i += length;
            }
        }
    }
    return keys;
}

struct ResumeScreen : ::testing::Test {
    test_support::TempDir dir;
    std::vector<std::string> keys =
        script_keys(read_file(std::filesystem::path(COURSE_SOURCE_DIR) / "courses/demo/keys.txt"));
    int runs = 0;

    // Runs the demo with the first COUNT keys (fresh, or going on from the progress it saved)
    // until they run out; returns the progress saved. With a WELCOME_KEY the course's own
    // screens are shown, and that key answers the welcome-back screen first.
    driver::Progress run(std::size_t count, bool fresh, const std::string& shots = "",
                         const std::string& welcome_key = "") {
        std::string script = welcome_key.empty() ? "" : welcome_key + "\n";
        for (std::size_t i = 0; i < count; ++i) script += keys[i] + "\n";
        driver::RunOptions options;
        options.script = kCourse;
        options.frontend = "headless";
        options.keys = dir.write("keys-" + std::to_string(++runs) + ".txt", script);
        options.pace_ms = 0;
        options.fresh = fresh;
        options.notices = !welcome_key.empty();
        options.progress = dir.path() / "progress.toml";
        options.printer = "file:" + (dir.path() / "printout.prn").string();
        if (!shots.empty()) options.snapshot_dir = dir.path() / shots;
        std::ostringstream out, err;
        const int status = driver::run_course(options, out, err);
        EXPECT_EQ(status, 1) << "the keys did not run out\n" << out.str() << err.str();
        EXPECT_NE(err.str().find("keys"), std::string::npos) << err.str();
        return *driver::load_progress(dir.path() / "progress.toml", kCourse);
    }

    // The fewest keys after which the course has started STEP (0-based).
    std::size_t keys_to_reach(std::size_t step) {
        std::size_t low = 0, high = keys.size();
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (run(middle, true).step >= step)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }
};

// The last screen a run showed before its keys ran out (text snapshot and picture).
std::filesystem::path last_wait(const std::filesystem::path& shots) {
    std::vector<std::filesystem::path> texts;
    for (const auto& entry : std::filesystem::directory_iterator(shots))
        if (entry.path().extension() == ".txt" &&
            entry.path().filename().string().find("-end.") == std::string::npos)
            texts.push_back(entry.path());
    std::sort(texts.begin(), texts.end());
    return texts.empty() ? std::filesystem::path() : texts.back();
}

TEST_F(ResumeScreen, AResumedStepStartsOnTheScreenOfAnUninterruptedRun) {
    ASSERT_FALSE(keys.empty());
    // Steps (counted from 1 as the learner sees them) that start over the screen the step
    // before left: a diagram drawn over the last, the picture sequence, a question exercise
    // after the statement scene, a framed text, and the picture show.
    for (const std::size_t step : {7u, 9u, 10u, 12u, 18u, 21u}) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::size_t count = keys_to_reach(step - 1);
        // Uninterrupted up to the first key wait of the step.
        const std::string whole = "whole-" + std::to_string(step);
        ASSERT_EQ(run(count, true, whole).step, step - 1);
        // That run stopped at the start of the step (its first key never came); resumed:
        const std::string resumed = "resumed-" + std::to_string(step);
        ASSERT_EQ(run(0, false, resumed).step, step - 1);

        const auto expected = last_wait(dir.path() / whole);
        const auto actual = last_wait(dir.path() / resumed);
        ASSERT_FALSE(expected.empty());
        ASSERT_FALSE(actual.empty());
        EXPECT_EQ(read_file(actual), read_file(expected));
        auto expected_png = expected, actual_png = actual;
        expected_png.replace_extension(".png");
        actual_png.replace_extension(".png");
        const pc::Image a = frontends::load_png(actual_png), e = frontends::load_png(expected_png);
        EXPECT_EQ(a.width, e.width);
        EXPECT_EQ(a.height, e.height);
        EXPECT_TRUE(a.pixels == e.pixels)
            << "the pictures differ: " << actual_png << " and " << expected_png;
    }
}

// The welcome-back screen comes before the step, which then starts on its own screen as
// before.
TEST_F(ResumeScreen, AfterTheWelcomeBackScreenTheStepStartsOnItsScreen) {
    ASSERT_FALSE(keys.empty());
    const std::size_t step = 7;
    const std::size_t count = keys_to_reach(step - 1);
    ASSERT_EQ(run(count, true, "whole").step, step - 1);
    ASSERT_EQ(run(0, false, "resumed", "{Space}").step, step - 1);
    const auto expected = last_wait(dir.path() / "whole");
    const auto actual = last_wait(dir.path() / "resumed");
    ASSERT_FALSE(expected.empty());
    ASSERT_FALSE(actual.empty());
    std::string shots;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "resumed"))
        if (entry.path().extension() == ".txt") shots += read_file(entry.path());
    EXPECT_NE(shots.find("Welcome back: going on at step 7 of"), std::string::npos);
    EXPECT_EQ(read_file(actual), read_file(expected));
}

}  // namespace
