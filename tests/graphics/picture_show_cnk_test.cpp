// The picture show with closing picture: loading and the empty screen before the start-up
// wait, the animation's last pictures and pauses, the pause message, the closing picture with
// its line and text.
#include "modules/picture_show_cnk/picture_show_cnk.h"

#include <gtest/gtest.h>

#include "platform/pc/errors.h"
#include "platform/pc/text_snapshot.h"
#include "tests/graphics/graphics_fixture.h"

namespace {

using graphics_test::GraphicsFixture;
using graphics_test::solid;

// What the screen showed when the program waited for a key.
struct Seen {
    double clock_ms;
    bool graphics;
    int background;
    bool blank;
    std::vector<int> probes;  // pixels at the points of `probe_points`
    std::string row25;
    int row25_colour;
};

const std::vector<std::pair<int, int>> probe_points = {{10, 10}, {12, 12}, {10, 199}, {85, 60},
                                                       {86, 61}, {87, 60}, {90, 65},  {91, 60},
                                                       {94, 69}, {85, 66}, {95, 60}};

struct CnkFixture : GraphicsFixture {
    std::vector<Seen> seen;

    CnkFixture() {
        picture("cnko.scr", solid(10, 10, '1'));
        picture("CNK1.SCR", solid(10, 10, '2'));
        picture("CNB2.scr", solid(6, 6, '3'));
        picture("cnb3.SCR", solid(2, 2, '1'));
        picture("CSIT.SCR", solid(8, 8, '2'));
        state.next_step = 3;
        state.prompt_position = "0101";
        state.colour_17 = 5;
        state.colour_01 = 2;
        state.handback_code = 7;
        state.pause_message = "Press a key";
        state.return_program = "driver";
        machine.set_key_wait_hook([this](const pc::Machine& m) {
            const auto& g = m.display.graphics();
            Seen s{m.clock_ms(),
                   m.display.is_graphics(),
                   g.background(),
                   true,
                   {},
                   pc::screen_row(m.display, 25),
                   g.text_cell(25, 30).colour};
            for (int p : g.pixels()) s.blank = s.blank && p == 0;
            for (auto [x, y] : probe_points) s.probes.push_back(g.pixel(x, y));
            seen.push_back(s);
        });
    }
};

TEST(PictureShowCnk, WaitsAtAnEmptyScreenThenAnimatesPausesAndCloses) {
    CnkFixture f;
    f.count_steps();
    f.machine.display.set_mode(pc::ScreenMode::graphics, true);
    f.machine.display.graphics().filled_box(0, 0, 319, 199, 1);
    f.machine.display.poke(0x4E, 1);  // the previous program left text colour 1
    f.text({"#first line", "#second line", "#third line", "#fourth line"}, 1, 4);
    f.keys(" x");

    EXPECT_EQ(f.run(modules::picture_show_cnk), "driver");

    ASSERT_EQ(f.seen.size(), 2u);
    const Seen& start = f.seen[0];
    EXPECT_TRUE(start.graphics);
    EXPECT_EQ(start.background, 5);
    EXPECT_TRUE(start.blank);
    EXPECT_EQ(start.clock_ms, 0);

    // At the pause: three turns of 500 + 500 steps and the 800 after the second pair.
    const Seen& pause = f.seen[1];
    EXPECT_EQ(pause.clock_ms, 3 * (500 + 500) + 800);
    // Frame lines; then "CNb3" over "Cnb2" over the last of the loop, "CNK1".
    EXPECT_EQ(pause.probes, (std::vector<int>{3, 3, 3, 1, 1, 3, 3, 2, 2, 2, 0}));
    EXPECT_EQ(pause.row25, std::string(27, ' ') + "Press a key");
    EXPECT_EQ(pause.row25_colour, 3);

    EXPECT_EQ(f.machine.clock_ms(), 3800);
    EXPECT_EQ(f.row(25), "");
    // The closing picture at (0, 30), the line across the screen at y 150; the frame is gone.
    EXPECT_TRUE(f.area_is(0, 30, 7, 37, 2));
    EXPECT_TRUE(f.area_is(8, 30, 319, 37, 0));
    EXPECT_TRUE(f.area_is(0, 150, 319, 150, 2));
    EXPECT_EQ(f.pixel(10, 10), 0);
    EXPECT_EQ(f.pixel(100, 151), 0);
    EXPECT_EQ(f.cells(20, 1, 16), "     first line ");
    EXPECT_EQ(f.cells(21, 6, 11), "second line");
    EXPECT_EQ(f.cells(22, 6, 10), "third line");
    EXPECT_EQ(f.cells(23, 6, 11), "fourth line");
    EXPECT_EQ(f.state.next_step, 7);
    EXPECT_EQ(f.state.prompt_position, "2539");
}

TEST(PictureShowCnk, TheSixthRecordIsPrintedOnRow25) {
    CnkFixture f;
    f.text({"-1", "-2", "-3", "-4", "-5", "-6 sixth", "-7"}, 1, 6);
    f.keys("  ");
    f.run(modules::picture_show_cnk);
    EXPECT_EQ(f.cells(25, 1, 14), "     6 sixth  ");
}

TEST(PictureShowCnk, EmptyRangePrintsNothingUnderTheLine) {
    CnkFixture f;
    f.text({">never"}, 2, 1);
    f.keys("  ");
    f.run(modules::picture_show_cnk);
    EXPECT_TRUE(f.area_is(0, 151, 319, 199, 0));
    EXPECT_EQ(f.state.next_step, 7);
}

TEST(PictureShowCnk, PlainMonitorGetsABlackBackground) {
    CnkFixture f;
    f.state.monitor_flag_1 = 1;
    f.text({"x"}, 2, 1);
    f.keys("  ");
    f.run(modules::picture_show_cnk);
    EXPECT_EQ(f.seen[0].background, 0);
}

TEST(PictureShowCnk, QuitLeavesTheEmptyScreen) {
    CnkFixture f;
    f.text({"x"}, 1, 1);
    f.keys("Q");
    EXPECT_EQ(f.run(modules::picture_show_cnk), "driver");
    EXPECT_TRUE(f.seen[0].blank);
    EXPECT_TRUE(f.area_is(0, 0, 319, 199, 0));
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "0101");
    EXPECT_EQ(f.machine.clock_ms(), 0);
}

TEST(PictureShowCnk, ReadsItsFirstPicturesBeforeTheStartUpWait) {
    CnkFixture f;
    std::filesystem::remove(f.disk_dir.path() / "PICS" / "CNK1.SCR");
    f.text({"x"}, 1, 1);
    f.keys("Q");
    EXPECT_THROW(f.run(modules::picture_show_cnk), pc::CourseDataError);
    EXPECT_TRUE(f.seen.empty());
}

}  // namespace
