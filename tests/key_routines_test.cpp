// The start-up wait, read_key and the bottom-line pause: which keys end a wait, the quit key,
// and what is erased.
#include <gtest/gtest.h>

#include "frame/keys.h"
#include "platform/pc/errors.h"
#include "platform/pc/text_snapshot.h"
#include "tests/support/lesson_fixture.h"

namespace {

using test_support::LessonFixture;

struct WaitCase {
    const char* name;
    // The wait code goes in through next_step as a float, which is why the cases can include a
    // fraction and a negative number.
    float next_step;
    float quit_before;
    const char* keys;
    // Counting the keys left unread shows which key ended the wait, not merely that it ended.
    std::size_t keys_left;
    bool quit_after;
    bool erased;
};

class StartUpWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(StartUpWait, EndsOnTheRightKeyQuitsAndErases) {
    const WaitCase& c = GetParam();
    LessonFixture f;
    f.state.next_step = c.next_step;
    f.state.quit_flag = c.quit_before;
    f.state.prompt_text = "PROMPT";
    // Four digits, row then column: "2510" is row 25, column 10. The test prints the prompt there
    // itself, because the wait erases it but is not what shows it.
    f.state.prompt_position = "2510";
    f.machine.display.locate(25, 10);
    f.machine.display.print("PROMPT");
    f.keys(c.keys);

    frame::start_up_wait(f.lesson);

    EXPECT_EQ(f.machine.key_script().remaining(), c.keys_left);
    EXPECT_EQ(f.state.quit_flag != 0, c.quit_after);
    EXPECT_EQ(f.row(25), c.erased ? "" : "         PROMPT");
    // The code is used up in every case, also when there was no wait.
    EXPECT_EQ(f.state.next_step, 0);
}

// Codes count modulo 16 after rounding: 16 acts as 0, 19 as 3 and -1 as 15. 2.6 becomes 3, so "x"
// is passed over and "Q" quits; cut down to 2, the "x" would have ended the wait. Code 0 leaves an
// earlier quit flag alone, while codes 1 and 2 clear it. "Q" under code 5 is just a key and sets
// no flag.
INSTANTIATE_TEST_SUITE_P(
    WaitCodes, StartUpWait,
    ::testing::Values(WaitCase{"code0_no_wait", 0, 0, "x", 1, false, false},
                      WaitCase{"code0_keeps_quit", 0, -1, "x", 1, true, false},
                      WaitCase{"code1_space_only", 1, 0, "Qx{F1} y", 1, false, true},
                      WaitCase{"code1_clears_quit", 1, -1, " ", 0, false, true},
                      WaitCase{"code2_any_key", 2, -1, "{F1}x", 1, false, true},
                      WaitCase{"code3_space", 3, 0, " x", 1, false, true},
                      WaitCase{"code3_capital_q", 3, 0, "Q", 0, true, true},
                      WaitCase{"code3_small_q", 3, 0, "q", 0, true, true},
                      WaitCase{"code3_ignores_others", 3, 0, "{F1}x{Enter}Q", 0, true, true},
                      WaitCase{"code5_any", 5, 0, "Q", 0, false, true},
                      WaitCase{"code15_any", 15, 0, "{Left}", 0, false, true},
                      WaitCase{"sixteen_no_wait", 16, 0, "x", 1, false, false},
                      WaitCase{"nineteen_like_three", 19, 0, "xq", 0, true, true},
                      WaitCase{"minus_one_is_fifteen", -1, 0, "a", 0, false, true},
                      WaitCase{"rounds_first", 2.6f, 0, "xQ", 0, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Printing "KEEP" leaves the cursor at column 9, so finding it at column 5 afterwards proves that
// the wait moved it to prompt_position.
TEST(StartUpWaitErase, EmptyPromptErasesNothingButMovesTheCursor) {
    LessonFixture f;
    f.state.next_step = 1;
    f.state.prompt_text = "";
    f.state.prompt_position = "1205";
    f.machine.display.locate(12, 5);
    f.machine.display.print("KEEP");
    f.keys(" ");
    frame::start_up_wait(f.lesson);
    EXPECT_EQ(f.row(12), "    KEEP");
    EXPECT_EQ(f.machine.display.cursor_row(), 12);
    EXPECT_EQ(f.machine.display.cursor_column(), 5);
}

// The key is put in the keyboard buffer and none is scripted, so the wait has to accept the
// buffered "Q". The bottom-line pause differs: it throws such keys away first.
TEST(StartUpWaitErase, TypedAheadKeyEndsTheWaitAtOnce) {
    LessonFixture f;
    f.state.next_step = 3;
    f.machine.keyboard.push("Q");
    frame::start_up_wait(f.lesson);
    EXPECT_NE(f.state.quit_flag, 0);
}

// "{{" in a key script stands for one brace. The backquote and the brace are the characters just
// before "a" and just after "z", so they catch a range that is one too wide at either end.
TEST(ReadKey, UpperCasesSmallLettersOnly) {
    LessonFixture f;
    f.keys("az{{`{F1}1");
    EXPECT_EQ(frame::read_key(f.lesson), "A");
    EXPECT_EQ(frame::read_key(f.lesson), "Z");
    EXPECT_EQ(frame::read_key(f.lesson), "{");
    EXPECT_EQ(frame::read_key(f.lesson), "`");
    EXPECT_EQ(frame::read_key(f.lesson), pc::keys::f(1));
    EXPECT_EQ(frame::read_key(f.lesson), "1");
}

TEST(ReadKey, NoKeysLeftFailsNamingTheProgramAndShowingTheScreen) {
    LessonFixture f;
    f.machine.set_current_program("box_text");
    f.machine.display.print("Screen text here");
    try {
        frame::read_key(f.lesson);
        FAIL() << "read_key returned without a key";
    } catch (const pc::KeysExhausted& error) {
        EXPECT_NE(std::string(error.what()).find("\"box_text\""), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("Screen text here"), std::string::npos)
            << error.what();
    }
}

// If the buffered space were accepted, the pause would end at once and both scripted keys would
// remain. Instead "x" is ignored and the scripted space ends it.
TEST(BottomLinePause, SpaceOnlyDiscardsTypedAheadKeysAndErases) {
    LessonFixture f;
    f.machine.keyboard.push(" ");  // typed ahead: discarded before the read
    f.keys("x ");
    frame::PauseStyle style;
    style.space_only = true;
    style.foreground = 14;
    bool shown = false;
    // The message is gone once the pause returns, so it is checked from the hook, which runs while
    // a key is awaited. The flag limits the check to the first of the two reads.
    f.machine.set_key_wait_hook([&](const pc::Machine& m) {
        if (!shown) {
            // Without a right_edge of its own the message ends at column 78: 73 blanks, then five
            // characters from column 74.
            EXPECT_EQ(pc::screen_row(m.display, 25), std::string(78 - 5, ' ') + "Go on");
        }
        shown = true;
    });
    frame::bottom_line_pause(f.lesson, "Go on", style);
    EXPECT_TRUE(shown);
    EXPECT_EQ(f.machine.key_script().remaining(), 0u);
    EXPECT_EQ(f.row(25), "");
    // Erasing writes blanks in the message's colour, so the cell where "G" stood is empty but
    // still has foreground 14.
    EXPECT_EQ(f.machine.display.text().cell(0, 25, 74).fg, 14);
}

// With right_edge 38 the four letters fill columns 35 to 38. space_only is left unset, so a
// function key is enough.
TEST(BottomLinePause, AnyKeyAndKeepMessage) {
    LessonFixture f;
    f.keys("{F2}");
    frame::PauseStyle style;
    style.right_edge = 38;
    style.erase = false;
    frame::bottom_line_pause(f.lesson, "Next", style);
    EXPECT_EQ(f.row(25), std::string(34, ' ') + "Next");
}

// 500 steps of 1.5 ms make 750 ms on the machine's own clock.
TEST(CountPause, AdvancesTheClockByStepsTimesStepLength) {
    LessonFixture f;
    f.machine.set_step_ms(1.5);
    frame::count_pause(f.lesson, 500);
    EXPECT_DOUBLE_EQ(f.machine.clock_ms(), 750.0);
}

}  // namespace
