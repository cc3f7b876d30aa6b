// Where screenshots go, their names, the picture they hold, window scales and pause deadlines.
#include "platform/frontends/sdl/screenshots.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/frontends/sdl/pause_clock.h"
#include "platform/frontends/sdl/sdl_host.h"
#include "tests/support/lesson_fixture.h"

namespace {

using namespace std::chrono_literals;

// Checks path, naming, scaling and timing rules by passing in the environment, the clock reading
// or the screen size, so results do not depend on the machine and nothing has to wait. Only the
// naming test touches the disk, in a temporary directory. Picture tests number their pixels so
// that each copied pixel can be traced to its source.
frontends::EnvLookup environment(std::map<std::string, std::string> values) {
    // The map is captured by copy, so the lookup stays valid after this function's parameter is
    // gone.
    return [values](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

TEST(Screenshots, GoIntoTheLearnersDataDirectory) {
    using frontends::screenshot_directory;
    // With both variables set, XDG_DATA_HOME takes precedence over HOME.
    EXPECT_EQ(screenshot_directory(environment({{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/a"}})),
              "/data/course/screenshots");
    EXPECT_EQ(screenshot_directory(environment({{"XDG_DATA_HOME", ""}, {"HOME", "/home/a"}})),
              "/home/a/.local/share/course/screenshots");
    EXPECT_EQ(screenshot_directory(environment({{"HOME", "/home/a"}})),
              "/home/a/.local/share/course/screenshots");
}

TEST(Screenshots, NeverOverwriteAnEarlierOne) {
    test_support::TempDir dir;
    // One time serves all three calls, so the names must collide; reading the clock each time
    // could give different names and never reach the suffix.
    const auto when = std::chrono::system_clock::now();
    const auto first = frontends::new_screenshot_file(dir.path(), when);
    EXPECT_EQ(first.extension(), ".png");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(first.filename().string().rfind("screenshot-", 0), 0u);
    // The test creates the file itself, so that the next call finds the name taken.
    dir.write(first.filename().string(), "x");
    const auto second = frontends::new_screenshot_file(dir.path(), when);
    EXPECT_EQ(second.stem().string(), first.stem().string() + "-2");
    dir.write(second.filename().string(), "x");
    // The number counts on from the first name, giving "-3" rather than a second suffix after
    // "-2".
    EXPECT_EQ(frontends::new_screenshot_file(dir.path(), when).stem().string(),
              first.stem().string() + "-3");
}

TEST(Screenshots, ShowTheMonitorPicture) {
    // 80 columns: each line twice; 40 columns and graphics: each pixel twice each way.
    pc::Image wide{640, 200, std::vector<std::uint32_t>(640 * 200)};
    // x stays below 1000, so y * 1000 + x is different for every pixel and a wrong row or column
    // cannot pass by chance.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 640; ++x)
            wide.pixels[y * 640 + x] = static_cast<std::uint32_t>(y * 1000 + x);
    const pc::Image doubled_lines = frontends::monitor_picture(wide);
    ASSERT_EQ(doubled_lines.width, 640);
    ASSERT_EQ(doubled_lines.height, 400);
    // Only rows are halved on the way back: 398/2 = 199 and, below, 7/2 = 3, while the column
    // stays the same.
    EXPECT_EQ(doubled_lines.at(639, 398), wide.at(639, 199));
    EXPECT_EQ(doubled_lines.at(5, 7), wide.at(5, 3));

    pc::Image narrow{320, 200, std::vector<std::uint32_t>(320 * 200)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            narrow.pixels[y * 320 + x] = static_cast<std::uint32_t>(y * 1000 + x);
    const pc::Image doubled = frontends::monitor_picture(narrow);
    // Both coordinates are halved here: (639, 399) comes from (319, 199), and (5, 7) from (2, 3).
    EXPECT_EQ(doubled.at(639, 399), narrow.at(319, 199));
    EXPECT_EQ(doubled.at(5, 7), narrow.at(2, 3));
}

TEST(WindowScale, ShrinksToFitTheScreen) {
    using frontends::fitting_scale;
    using frontends::picture_size;
    EXPECT_EQ(fitting_scale(2, picture_size(false), 1920, 1050), 2);
    // At scale 2 the 1280x800 picture fits the width of 1366 but not the height of 738, so the
    // scale drops to 1.
    EXPECT_EQ(fitting_scale(2, picture_size(false), 1366, 738), 1);
    // Scale 3 would need 1440 rows of the 1400 there are, so 4 comes down to 2, which takes
    // 1280x960.
    EXPECT_EQ(fitting_scale(4, picture_size(true), 2560, 1400), 2);  // 4:3 is 640x480 at scale 1
    EXPECT_EQ(fitting_scale(3, picture_size(false), 320, 200), 1);   // never below 1
    // A requested scale of zero is raised to 1 even though the screen has room.
    EXPECT_EQ(fitting_scale(0, picture_size(false), 1920, 1050), 1);
}

TEST(PauseDeadline, ARunOfShortPausesKeepsItsTotalLength) {
    using frontends::pause_deadline;
    // Times are made up from an arbitrary zero point, so no real pause takes place.
    const frontends::SteadyClock::time_point t0{};
    // With no earlier deadline the pause simply counts from now: 10 + 3 = 13 ms.
    EXPECT_EQ(pause_deadline(t0 + 10ms, std::nullopt, 3), t0 + 13ms);
    // The previous pause was due at 10 ms; the program is back 2 ms later (a late wake-up):
    // the next pause counts from 10 ms.
    EXPECT_EQ(pause_deadline(t0 + 12ms, t0 + 10ms, 3), t0 + 13ms);
    // Back long after: the program did real work in between, so the pause counts from now.
    EXPECT_EQ(pause_deadline(t0 + 60ms, t0 + 10ms, 3), t0 + 63ms);
    // Pauses may be fractions of a millisecond, and the half must not be rounded away.
    EXPECT_EQ(pause_deadline(t0 + 10ms, t0 + 10ms, 0.5), t0 + 10500us);
}

}  // namespace
