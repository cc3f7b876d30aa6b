// Screen set-ups in the course colours, frame lines, the graphics text colour and course text
// with colour markers.
#include "frame/screen.h"

#include <gtest/gtest.h>

#include "tests/display/pixel_art.h"
#include "tests/support/lesson_fixture.h"

namespace {

using display_test::Rows;
using display_test::screen_rows;

// Every test works on the single Display of the fixture's machine. graphics() is a part of that
// Display, so a mode change made through one accessor shows through the other, and the frame
// functions reach the same object through lesson.
struct ScreenSetUps : testing::Test, test_support::LessonFixture {
    pc::Display& display() { return machine.display; }
    pc::GraphicsScreen& graphics() { return machine.display.graphics(); }
    // Leaves something on every screen, so that the set-ups must clear it.
    void dirty_screens() {
        // The graphics screen is filled first and the display is left in text80, so a graphics
        // set-up tested after this has both a mode switch to make and old pixels to lose.
        display().set_mode(pc::ScreenMode::graphics, true);
        graphics().filled_box(0, 0, 319, 199, 2);
        display().set_mode(pc::ScreenMode::text80, true);
        display().print("old text");
    }
};

TEST_F(ScreenSetUps, TheStandardGraphicsScreenTakesColour17OrBlackOnAPlainMonitor) {
    struct Case {
        float flag_1, flag_2;
        int background;
    };
    // Each case gives the two monitor flags and the expected background. With both flags 0 the
    // background is colour_17, here 5. A flag that is not 0 gives black, whatever its sign: -1
    // counts just as 1 does.
    for (const Case& c : std::vector<Case>{{0, 0, 5}, {1, 0, 0}, {0, -1, 0}, {2, 3, 0}}) {
        dirty_screens();
        // The mode is already text80, so this call is here to turn the colour signal off. The
        // palette is set to 0 for the same reason: both need a known value before the set-up runs,
        // or the checks that it leaves them alone would prove nothing.
        display().set_mode(pc::ScreenMode::text80, false);
        graphics().set_palette(0);
        state.colour_17 = 5;
        state.monitor_flag_1 = c.flag_1;
        state.monitor_flag_2 = c.flag_2;
        frame::set_up_standard_graphics_screen(lesson);
        EXPECT_TRUE(display().is_graphics());
        EXPECT_EQ(graphics().background(), c.background) << c.flag_1 << " " << c.flag_2;
        EXPECT_EQ(graphics().palette(), 0);       // the palette is not changed
        EXPECT_FALSE(display().colour_signal());  // nor the colour signal
        // The old fill was colour 2, so one surviving pixel of that colour would show that the
        // screen was not cleared.
        EXPECT_EQ(display_test::pixels_of_colour(graphics(), 2), "");
    }
}

TEST_F(ScreenSetUps, GraphicsVariantsSetTheSignalBackgroundAndPaletteThatTheyName) {
    dirty_screens();
    // The second set-up below reverses the signal and changes the palette and background, so a
    // field that was ignored would keep its value from this call and fail there.
    frame::set_up_graphics_screen(lesson, {.colour_signal = true, .background = 9, .palette = 1});
    EXPECT_TRUE(display().colour_signal());
    EXPECT_EQ(graphics().background(), 9);
    EXPECT_EQ(graphics().palette(), 1);
    // This line covers x 0 to 5 on row 0. Pixel (3, 0) is read after the second set-up, when no
    // mode switch has happened that could have removed it.
    graphics().line(0, 0, 5, 0, 3);
    frame::set_up_graphics_screen(lesson, {.colour_signal = false, .background = 0, .palette = 0});
    EXPECT_FALSE(display().colour_signal());
    EXPECT_EQ(graphics().palette(), 0);
    EXPECT_EQ(graphics().pixel(3, 0), 0);  // cleared although the mode stayed
}

// set_mode alone keeps pixels and pen when the mode stays graphics, even if the colour signal
// changes. Going through text40 and back clears the screen and puts the pen at x 160, the middle
// of 320 pixels. A set-up that must always start empty therefore cannot rely on set_mode.
TEST_F(ScreenSetUps, OnlyASwitchToAnotherModeClearsTheGraphicsScreen) {
    display().set_mode(pc::ScreenMode::graphics, true);
    graphics().line(0, 0, 9, 0, 2);
    display().set_mode(pc::ScreenMode::graphics, false);
    EXPECT_EQ(graphics().pixel(5, 0), 2);
    EXPECT_EQ(graphics().pen_x(), 9);
    display().set_mode(pc::ScreenMode::text40, true);
    display().set_mode(pc::ScreenMode::graphics, true);
    EXPECT_EQ(graphics().pixel(5, 0), 0);
    EXPECT_EQ(graphics().pen_x(), 160);
}

TEST_F(ScreenSetUps, TheTextScreenSetsItsColoursAndClearsThePage) {
    dirty_screens();
    // Two different pages are chosen so that page_zero has something to undo. Both the active and
    // the visible page must read 0 afterwards.
    display().set_pages(0, 2);
    frame::TextScreenSetUp setup;
    setup.colour_signal = false;
    setup.page_zero = true;
    setup.foreground = 15;
    // No monitor flag is set in this test, so scheme_colour passes the 1 through. The next test
    // sets a flag and gets 0 for colour 4.
    setup.background = frame::scheme_colour(state, 1);
    setup.border = frame::scheme_colour(state, 1);
    frame::set_up_text_screen(lesson, setup);
    EXPECT_EQ(display().mode(), pc::ScreenMode::text80);
    EXPECT_FALSE(display().colour_signal());
    EXPECT_EQ(display().active_page(), 0);
    EXPECT_EQ(display().visible_page(), 0);
    EXPECT_EQ(display().border(), 1);
    // The first and the last cell of the 25 by 80 page are compared, so the clearing must use the
    // new colours and reach the far corner.
    EXPECT_EQ(display().text().cell(0, 1, 1), (pc::Cell{' ', 15, 1}));
    EXPECT_EQ(display().text().cell(0, 25, 80), (pc::Cell{' ', 15, 1}));
    EXPECT_EQ(display().cursor_row(), 1);
    EXPECT_EQ(display().cursor_column(), 1);
}

TEST_F(ScreenSetUps, APlainMonitorGivesBlackAndAnUnsetBorderStaysAsItWas) {
    state.monitor_flag_2 = 1;
    state.colour_01 = 4;
    // The border gets a value that is neither black nor the scheme colour. The set-up below leaves
    // its border field unset, so 6 must still be there at the end.
    display().set_border(6);
    frame::TextScreenSetUp setup;
    setup.columns = 40;
    setup.background = frame::scheme_colour(state, state.colour_01);
    frame::set_up_text_screen(lesson, setup);
    EXPECT_EQ(display().mode(), pc::ScreenMode::text40);
    EXPECT_EQ(display().background(), 0);
    EXPECT_EQ(display().border(), 6);
}

TEST_F(ScreenSetUps, FrameLinesRunAlongTheTopAndTheLeftTwoPixelsApart) {
    frame::set_up_graphics_screen(lesson, {});
    // The first argument is the y of the outer top line: 10 here and 0 in the second drawing. The
    // left lines stand at x 10 and x 12 in both, and the inner top line is two rows below the
    // outer one.
    frame::draw_frame_lines(lesson, 10, 7);
    EXPECT_EQ(screen_rows(graphics(), 8, 8, 7, 7), (Rows{
                                                       "0000000",
                                                       "0000000",
                                                       "0033333",  // y 10 from x 10
                                                       "0030000",
                                                       "0030333",  // y 12 from x 12
                                                       "0030300",
                                                       "0030300",
                                                   }));
    // These are the last four columns, x 316 to 319, on rows 9 to 13. Both top lines must reach
    // the right edge.
    EXPECT_EQ(screen_rows(graphics(), 316, 9, 4, 5),
              (Rows{"0000", "3333", "0000", "3333", "0000"}));
    // These are the bottom rows, y 197 to 199, where both left lines must still be running.
    EXPECT_EQ(screen_rows(graphics(), 9, 197, 5, 3), (Rows{"03030", "03030", "03030"}));

    frame::set_up_graphics_screen(lesson, {});
    frame::draw_frame_lines(lesson, 0, 3);
    EXPECT_EQ(screen_rows(graphics(), 9, 0, 5, 4), (Rows{"03333", "03000", "03033", "03030"}));
}

TEST_F(ScreenSetUps, TheGraphicsTextColourGoesThroughTheAddressAndStaysInForce) {
    frame::set_up_graphics_screen(lesson, {});
    frame::set_graphics_text_colour(lesson, 1);
    // The colour is read back from display memory at text_colour_address, which shows that it is
    // stored there and not just kept in a variable of the program.
    EXPECT_EQ(display().peek(static_cast<int>(state.text_colour_address)), 1);
    display().print("A");
    EXPECT_EQ(graphics().text_cell(1, 1).colour, 1);
    // The set-up clears the screen and takes the cursor home, so "B" lands in cell (1, 1) again,
    // but it must leave the text colour at 1.
    frame::set_up_standard_graphics_screen(lesson);  // the next program's set-up
    display().print("B");
    EXPECT_EQ(graphics().text_cell(1, 1).colour, 1);
    frame::set_graphics_text_colour(lesson, 2);
    display().print("C");
    EXPECT_EQ(graphics().text_cell(1, 2).colour, 2);
}

using Markers = ScreenSetUps;

TEST_F(Markers, AMarkerChangesTheColourAndShowsAsABlankInTheNewColour) {
    frame::set_up_graphics_screen(lesson, {});
    // A code above 228 is a marker, and the callback receives the code less 228: 0xE5 is 229 and
    // gives 1, 0xE6 is 230 and gives 2.
    const frame::MarkerRule rule{228, false,
                                 [&](int k) { frame::set_graphics_text_colour(lesson, k); }};
    frame::set_graphics_text_colour(lesson, 3);
    frame::print_with_markers(lesson, "Ask\xE5one\xE6two>", rule);
    const std::string shown = "Ask one two>";
    // One colour for each shown character. "Ask" keeps 3, the first marker's blank and "one" have
    // 1, the second blank and "two>" have 2. The ">" stays visible because the rule does not blank
    // it.
    const std::vector<int> colours = {3, 3, 3, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    for (int c = 0; c < static_cast<int>(shown.size()); ++c) {
        EXPECT_EQ(graphics().text_cell(1, c + 1).ch, static_cast<std::uint8_t>(shown[c])) << c;
        EXPECT_EQ(graphics().text_cell(1, c + 1).colour, colours[c]) << c;
    }
}

TEST_F(Markers, EachThresholdCountsOnlyCodesAboveIt) {
    struct Case {
        int threshold;
        bool greater_than_as_blank;
        std::string text, shown;
        std::vector<int> markers;
    };
    // The literals are split after an escape because "b" is a hexadecimal digit and would be read
    // as part of it. In the last case 0xE5 is 229, and 229 - 128 gives marker 101, so marker
    // numbers are not limited to the few colours.
    const std::vector<Case> cases = {
        {228,
         false,
         "a\xE4"
         "b\xE5",
         "a\xE4"
         "b ",
         {1}},  // 228 itself is a character
        {228, true, ">x\xE7", " x ", {3}},
        {128, true, "\x80\x81>\x83", "\x80   ", {1, 3}},
        {128, false, "\xE5", " ", {101}},
    };
    for (const Case& c : cases) {
        display().set_mode(pc::ScreenMode::text80, true);
        // Each case is read back from row 1, column 1, so the text of the case before must be gone
        // and the cursor home.
        display().clear();
        std::vector<int> seen;
        // The callback only records the numbers. A ">" shown as a blank must not call it, which is
        // why ">x\xE7" expects the single marker 3.
        const frame::MarkerRule rule{c.threshold, c.greater_than_as_blank,
                                     [&](int k) { seen.push_back(k); }};
        frame::print_with_markers(lesson, c.text, rule);
        std::string shown;
        for (int col = 1; col <= static_cast<int>(c.shown.size()); ++col)
            shown += static_cast<char>(display().text().cell(0, 1, col).ch);
        EXPECT_EQ(shown, c.shown) << c.threshold;
        EXPECT_EQ(seen, c.markers) << c.threshold;
    }
}

TEST_F(Markers, OnTheTextScreenTheBlankTakesTheNewForeground) {
    display().set_mode(pc::ScreenMode::text80, true);
    display().set_foreground(15);
    // The table turns a marker number into a foreground. 0xE5 gives 229 - 228 = 1 and so 13. The
    // index is not checked, so the text may hold markers 1 to 3 only.
    const int table[4] = {0, 13, 14, 15};
    const frame::MarkerRule rule{228, true, [&](int k) { display().set_foreground(table[k]); }};
    frame::print_with_markers(lesson,
                              "a\xE5"
                              "b",
                              rule);
    EXPECT_EQ(display().text().cell(0, 1, 1).fg, 15);
    // The blank already has foreground 13, so the callback must run before the blank is printed.
    EXPECT_EQ(display().text().cell(0, 1, 2), (pc::Cell{' ', 13, 0}));
    EXPECT_EQ(display().text().cell(0, 1, 3).fg, 13);
}

}  // namespace
