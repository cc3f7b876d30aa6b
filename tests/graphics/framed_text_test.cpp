// The framed text: frame styles, the start cell and the cleared area, colour markers that stay
// in force, the bullet picture over "*", and the three ways of handing back.
#include "modules/framed_text/framed_text.h"

#include <gtest/gtest.h>

#include "tests/graphics/graphics_fixture.h"
#include "tests/support/case_names.h"

namespace {

using graphics_test::GraphicsFixture;
using graphics_test::image_block;
using graphics_test::solid;

// Every test starts from this state: a 4x4 frame picture in colour 2 held in the state itself, and
// a 3x3 bullet in colour 1 read from the disk. The values for the next step, prompt position and
// background are non-zero, so a test can tell an untouched field from a reset one.
struct FramedTextFixture : GraphicsFixture {
    FramedTextFixture() {
        state.next_step = 3;
        state.prompt_position = "0101";
        state.colour_17 = 1;
        state.return_program = "driver";
        state.frame_picture = image_block(solid(4, 4, '2'));
        picture("alpo.SCR", solid(3, 3, '1'));
        // One space answers the program's single wait for a key. A later call of keys replaces it,
        // which is how the quit test gets its "q" in first.
        keys(" ");
    }
    // Row and column travel as text, like the style and the mode, so an empty string is a valid
    // value for the style or the mode.
    void args(const char* style, const char* row, const char* column, const char* mode) {
        state.module_arg1 = style;
        state.module_arg2 = row;
        state.module_arg3 = column;
        state.module_arg4 = mode;
    }
};

TEST(FramedText, MarkersChangeTheColourAndTheBulletCoversTheStar) {
    FramedTextFixture f;
    // The literal is split after the marker because a hex escape takes every hex digit that
    // follows: "\xE6CD" would be read as one oversized character.
    f.text(
        {"AB\xE6"
         "CD *E",
         "xyz"});
    f.args("1", "5", "3", "");

    EXPECT_EQ(f.run(modules::framed_text), "driver");

    EXPECT_EQ(f.cells(5, 3, 9), "AB CD  E ");
    EXPECT_EQ(f.cells(6, 3, 4), "xyz ");
    // The marker takes up a cell of its own. "AB" in columns 3 and 4 has the starting colour 3,
    // the marker shows as a blank in column 5, and colour 2 holds from there into the next record.
    for (int column : {3, 4}) EXPECT_EQ(f.cell_colour(5, column), 3) << column;
    for (int column : {5, 6, 7, 10}) EXPECT_EQ(f.cell_colour(5, column), 2) << column;
    EXPECT_EQ(f.cell_colour(6, 3), 2);
    // The star is the seventh character: its cell is column 9 (x 64); the bullet starts two
    // pixels further left and one pixel below the cell's top, over the blank before it.
    EXPECT_TRUE(f.area_is(62, 33, 64, 35, 1));
    // The rest of the star's own cell must be empty, which shows that the star itself was never
    // left on the screen under the bullet.
    EXPECT_TRUE(f.area_is(65, 33, 71, 39, 0));
    EXPECT_EQ(f.pixel(64, 32), 0);
    EXPECT_EQ(f.pixel(63, 36), 0);
    EXPECT_EQ(f.text_colour(), 2);
    EXPECT_EQ(f.state.next_step, 3);
    EXPECT_EQ(f.state.prompt_position, "2539");
}

struct StyleCase {
    const char* style;
    bool set_up;          // the screen is set up and cleared
    int top;              // offset of the frame lines
    bool stored_picture;  // the driver's picture at (4, 4)
};

class FrameStyles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(FrameStyles, DrawTheirFrameOrKeepTheScreen) {
    const StyleCase& c = GetParam();
    FramedTextFixture f;
    // Background 6 and a screen filled with colour 1 are values that no style sets here, so what
    // survives the run shows whether the program set the screen up again.
    f.machine.display.set_mode(pc::ScreenMode::graphics, true);
    f.machine.display.graphics().set_background(6);
    f.machine.display.graphics().filled_box(0, 0, 319, 199, 1);
    f.text({"Hello"});
    f.args(c.style, "10", "5", "");

    f.run(modules::framed_text);

    const auto& g = f.machine.display.graphics();
    EXPECT_EQ(g.background(), c.set_up ? 1 : 6);
    // Right of and below the start cell (row 10, column 5) the screen is blank from two pixels
    // left of the cell and one pixel above it.
    EXPECT_TRUE(f.area_is(30, 71, 31, 199, 0));
    // The rectangle begins at y 90, below the text: row 10 covers y 72 to 79, so "Hello" cannot
    // disturb the check.
    EXPECT_TRUE(f.area_is(100, 90, 319, 199, 0));
    EXPECT_EQ(f.cells(10, 5, 5), "Hello");
    // Styles without set-up still clear the text area, but one pixel left of it (x 29) and one
    // above it (y 70) the old colour 1 must remain.
    if (!c.set_up) {
        EXPECT_EQ(f.pixel(29, 100), 1);
        EXPECT_EQ(f.pixel(100, 70), 1);
        return;
    }
    // The frame is a double line with its outer corner at (10, top) and its inner one at (12, top
    // + 2). The pixel between them at (11, top + 1) stays 0. For style "1" that means lines at y
    // 10 and 12. The sides run down to y 199.
    EXPECT_EQ(f.pixel(10, c.top), 3);
    EXPECT_EQ(f.pixel(319, c.top), 3);
    EXPECT_EQ(f.pixel(12, c.top + 2), 3);
    EXPECT_EQ(f.pixel(10, 199), 3);
    EXPECT_EQ(f.pixel(12, 199), 3);
    EXPECT_EQ(f.pixel(11, c.top + 1), 0);
    EXPECT_EQ(f.pixel(200, c.top + 1), 0);
    EXPECT_TRUE(f.area_is(4, 4, 7, 7, c.stored_picture ? 2 : 0));
}

INSTANTIATE_TEST_SUITE_P(Styles, FrameStyles,
                         ::testing::Values(StyleCase{"1", true, 10, true},
                                           StyleCase{"2", true, 0, false},
                                           StyleCase{"4", true, 0, false},
                                           StyleCase{"3", false, 0, false},
                                           StyleCase{"", false, 0, false}),
                         test_support::CaseNameBy(&StyleCase::style));

TEST(FramedText, PlainMonitorGetsABlackBackground) {
    FramedTextFixture f;
    // A non-zero flag replaces the background 1 that the fixture asks for with 0.
    f.state.monitor_flag_2 = -1;
    f.text({"x"});
    f.args("1", "3", "3", "");
    f.run(modules::framed_text);
    EXPECT_EQ(f.machine.display.graphics().background(), 0);
}

TEST(FramedText, StartColumnOneShowsCharacters1To39AndColumn40ShowsNothing) {
    // Forty characters, one for each column, so a full row would show exactly where printing
    // stops.
    const std::string record = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    {
        FramedTextFixture f;
        f.text({record, record});
        f.args("2", "3", "1", "");
        f.run(modules::framed_text);
        EXPECT_EQ(f.cells(3, 1, 40), record.substr(0, 39) + " ");
        EXPECT_EQ(f.cells(4, 1, 40), record.substr(0, 39) + " ");
        // The snapshot gives a blank both for a printed space and for no text, so the character
        // code 0 is needed to show that column 40 was never written.
        EXPECT_EQ(f.machine.display.graphics().text_cell(3, 40).ch, 0);
    }
    {
        FramedTextFixture f;
        f.text({record});
        f.args("2", "3", "40", "");
        f.run(modules::framed_text);
        for (int column = 1; column <= 40; ++column)
            EXPECT_EQ(f.machine.display.graphics().text_cell(3, column).ch, 0) << column;
        EXPECT_EQ(f.pixel(12, 100), 3);  // the frame is there; x 310 on is cleared
    }
}

TEST(FramedText, EmptyRangePrintsNothingButClearsTheArea) {
    FramedTextFixture f;
    f.machine.display.set_mode(pc::ScreenMode::graphics, true);
    f.machine.display.graphics().filled_box(0, 0, 319, 199, 2);
    // The first record lies after the last, so the range holds nothing although the file has a
    // record.
    f.open_text({"never shown"});
    f.state.text_first_record = 2;
    f.state.text_last_record = 1;
    f.args("", "2", "2", "");
    f.run(modules::framed_text);
    // Cell (2, 2) starts at pixel (8, 8), so clearing begins at (6, 7); x 5 and y 6 keep the old
    // colour.
    EXPECT_TRUE(f.area_is(6, 7, 319, 199, 0));
    EXPECT_EQ(f.pixel(5, 50), 2);
    EXPECT_EQ(f.pixel(50, 6), 2);
    EXPECT_EQ(f.cells(2, 1, 40), std::string(40, ' '));
}

struct HandBackCase {
    const char* mode;
    float next_step;
    const char* position;
};

class FramedTextHandBack : public ::testing::TestWithParam<HandBackCase> {};

TEST_P(FramedTextHandBack, FollowsTheFourthArgument) {
    FramedTextFixture f;
    // Mode "2" adds these two flags and the pause code: 16 + 32 + 1 = 49. The three values have no
    // bits in common, so a missing one would show in the sum.
    f.state.step_flag_1 = 16;
    f.state.step_flag_2 = 32;
    f.state.pause_code = 1;
    f.state.handback_code = 3;
    f.text(
        {"a\xE5"
         "b"});
    f.args("2", "2", "2", GetParam().mode);
    f.run(modules::framed_text);
    EXPECT_EQ(f.state.next_step, GetParam().next_step);
    EXPECT_EQ(f.state.prompt_position, GetParam().position);
    EXPECT_EQ(f.text_colour(), 1);  // the last marker's colour stays in force
}

// "NOPROMPT" leaves the prompt position alone and sets the next step to 0. The match is exact in
// case, so "nOPROMPT" ends like the empty mode.
INSTANTIATE_TEST_SUITE_P(Modes, FramedTextHandBack,
                         ::testing::Values(HandBackCase{"2", 49, "2539"},
                                           HandBackCase{"NOPROMPT", 0, "0101"},
                                           HandBackCase{"", 3, "2539"},
                                           HandBackCase{"nOPROMPT", 3, "2539"}),
                         test_support::CaseNameBy(&HandBackCase::mode));

TEST(FramedText, QuitSkipsEverything) {
    FramedTextFixture f;
    std::filesystem::remove(f.disk_dir.path() / "PICS" / "alpo.SCR");  // not even read
    f.text({"x"});
    f.args("1", "2", "2", "");
    f.keys("q");
    EXPECT_EQ(f.run(modules::framed_text), "driver");
    // The quit test comes before the mode switch, so the screen must still be in text mode.
    EXPECT_FALSE(f.machine.display.is_graphics());
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "0101");
    EXPECT_NE(f.state.quit_flag, 0);
}

}  // namespace
