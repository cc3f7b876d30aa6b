// The customer statement exercise's scene: layouts, pictures, balloons and their tones, the
// speaker string, narration, title, caption, the pause and when it is skipped, hand-back.
#include <gtest/gtest.h>

#include "platform/pc/errors.h"
#include "platform/pc/notes.h"
#include "platform/pc/text_snapshot.h"
#include "tests/statement/statement_fixture.h"
#include "tests/support/case_names.h"

namespace {

using statement_test::at_column;
using statement_test::kLeftNoteHz;
using statement_test::kRightNoteHz;
using statement_test::picture_file;
using statement_test::StatementRun;

// ---- hand-back and layouts without a scene ----------------------------------------------

class UnknownLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(UnknownLayout, HandsBackAtOnceWithoutTouchingTheScreen) {
    StatementRun r;
    r.state.module_arg1 = GetParam();
    r.state.module_arg2 = "LEFT";  // would be loaded (and fail: there is no file) if used
    r.machine.display.set_mode(pc::ScreenMode::text80, true);
    r.machine.display.locate(10, 5);
    r.machine.display.print("previous screen");
    // No course text file is open: reading a record would fail the test.
    EXPECT_EQ(r.play(), "course_driver");
    EXPECT_EQ(r.state.next_step, 7);
    EXPECT_EQ(r.state.prompt_position, "2539");
    EXPECT_FALSE(r.machine.display.is_graphics());
    EXPECT_EQ(r.row(10), "    previous screen");
    EXPECT_TRUE(r.machine.sounds().empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, UnknownLayout, ::testing::Values("4", "0", "7", "", "B"),
                         test_support::CaseName());

TEST(StatementHandBack, QuitAtTheStartUpWaitSkipsTheScene) {
    StatementRun r;
    r.state.next_step = 3;
    r.state.prompt_text = "Q to quit";
    r.machine.display.set_mode(pc::ScreenMode::text80, true);
    r.script({">Never shown."});
    EXPECT_EQ(r.play("q"), "course_driver");
    EXPECT_NE(r.state.quit_flag, 0);
    EXPECT_EQ(r.state.next_step, 0);
    EXPECT_EQ(r.state.prompt_position, "2579");
    EXPECT_FALSE(r.machine.display.is_graphics());
    EXPECT_TRUE(r.machine.sounds().empty());
}

TEST(StatementHandBack, ASceneHandsBackTheHandbackCodeAtTheBottomLine) {
    StatementRun r;
    r.state.next_step = 3;
    r.state.prompt_text = "Space";
    r.script({">We need it by May."});
    EXPECT_EQ(r.play(" "), "course_driver");
    EXPECT_EQ(r.state.quit_flag, 0);
    EXPECT_EQ(r.state.next_step, 7);
    EXPECT_EQ(r.state.prompt_position, "2539");
}

// ---- pictures and layouts ---------------------------------------------------------------

struct SceneCase {
    const char* name;
    const char* layout;
    const char* first_picture;
    int first_x, first_y, second_x, second_y;
    bool ground_line;
    int tail_tip_y, left_tip_x, right_tip_x;
};

class SceneLayout : public ::testing::TestWithParam<SceneCase> {};

TEST_P(SceneLayout, PlacesThePicturesAndPointsTheTailsAtTheSpeakers) {
    const SceneCase& c = GetParam();
    StatementRun r;
    r.dir.write(std::string(c.first_picture) + ".SCR",
                picture_file(6, 20, [](int, int) { return 2; }));
    r.dir.write("right.scr", picture_file(5, 20, [](int x, int) { return x == 4 ? 0 : 3; }));
    r.state.module_arg1 = c.layout;
    r.state.module_arg2 = c.first_picture;
    r.state.module_arg3 = "Right";
    r.state.module_arg4 = "01";
    r.machine.display.graphics().set_palette(0);
    r.script({">Left speaks.", ">Right speaks."});

    r.play(" ");
    // The tip of the right speaker's tail, then the left one's as it was before its erase.
    EXPECT_EQ(r.pixel(c.right_tip_x, c.tail_tip_y), 1);
    EXPECT_EQ(r.pixel(c.left_tip_x, c.tail_tip_y), 0);
    ASSERT_EQ(r.screens_at_waits.size(), 1u);

    const pc::GraphicsScreen& g = r.machine.display.graphics();
    EXPECT_FALSE(r.machine.display.colour_signal());
    EXPECT_EQ(g.background(), 0);
    EXPECT_EQ(g.palette(), 0);
    // First picture: 6x20 of colour 2 placed at the layout's first position (its bottom row
    // is below the balloons, which erase what lies above their bottom line).
    const int first_bottom = c.first_y + 19, second_bottom = c.second_y + 19;
    EXPECT_EQ(r.pixel(c.first_x, first_bottom), 2);
    EXPECT_EQ(r.pixel(c.first_x + 5, first_bottom), 2);
    EXPECT_EQ(r.pixel(c.first_x + 6, first_bottom), 0);
    EXPECT_EQ(r.pixel(c.first_x, first_bottom + 1), 0);
    if (c.first_x > 0) {
        EXPECT_EQ(r.pixel(c.first_x - 1, first_bottom), 0);
    }
    // Second picture: 5x20, its last column colour 0.
    EXPECT_EQ(r.pixel(c.second_x, second_bottom), 3);
    EXPECT_EQ(r.pixel(c.second_x + 3, second_bottom), 3);
    EXPECT_EQ(r.pixel(c.second_x + 4, second_bottom), 0);
    EXPECT_EQ(r.pixel(c.second_x, second_bottom + 1), 0);
    EXPECT_EQ(r.pixel(c.second_x - 1, second_bottom), 0);
    // The ground line of layout 1 runs from x 1 to 319 at y 170.
    EXPECT_EQ(r.pixel(1, 170), c.ground_line ? 1 : 0);
    EXPECT_EQ(r.pixel(319, 170), c.ground_line ? 1 : 0);
    EXPECT_EQ(r.pixel(0, 170), 0);
}

TEST_P(SceneLayout, TheLeftSpeakersTailPointsAtTheLeftMouth) {
    const SceneCase& c = GetParam();
    StatementRun r;
    r.dir.write(std::string(c.first_picture) + ".scr",
                picture_file(2, 2, [](int, int) { return 2; }));
    r.dir.write("RIGHT.SCR", picture_file(2, 2, [](int, int) { return 2; }));
    r.state.module_arg1 = c.layout;
    r.state.module_arg2 = c.first_picture;
    r.state.module_arg3 = "right";
    r.script({">Left speaks."});
    r.play();
    EXPECT_EQ(r.pixel(c.left_tip_x, c.tail_tip_y), 1);
    EXPECT_EQ(r.pixel(c.left_tip_x, c.tail_tip_y + 1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SceneLayout,
    ::testing::Values(SceneCase{"one", "1", "LEFT", 10, 80, 230, 80, true, 125, 80, 210},
                      SceneCase{"two", "2", "LEFT", 10, 80, 200, 80, false, 115, 80, 210},
                      SceneCase{"three", "3", "LEFT", 20, 75, 180, 75, false, 100, 95, 210},
                      SceneCase{"three_silm", "3", "SILM", 1, 75, 180, 75, false, 110, 95, 210},
                      SceneCase{"five", "5", "LEFT", 60, 75, 180, 75, false, 100, 110, 180},
                      SceneCase{"six", "6", "LEFT", 1, 70, 230, 53, false, 90, 130, 230}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture file whose data is `bytes` long: a 4x4 block followed by storage bytes.
std::vector<std::uint8_t> picture_of_size(std::size_t bytes) {
    std::vector<std::uint8_t> file = picture_file(4, 4, [](int, int) { return 1; });
    file.resize(7 + bytes, 0);
    file[5] = static_cast<std::uint8_t>(bytes & 0xFF);
    file[6] = static_cast<std::uint8_t>(bytes >> 8);
    return file;
}

TEST(StatementScene, EachPictureFitsASlotOfItsOwnSize) {
    struct SlotCase {
        bool first;  // the first (left) picture, else the second (right) one
        std::size_t bytes;
        bool fits;
    };
    for (const SlotCase& c : {SlotCase{true, 10002, true}, SlotCase{true, 10003, false},
                              SlotCase{false, 4002, true}, SlotCase{false, 4003, false}}) {
        StatementRun r;
        r.dir.write("SPEAKER.SCR", picture_of_size(c.bytes));
        r.dir.write("SMALL.SCR", picture_of_size(8));
        r.state.module_arg2 = c.first ? "speaker" : "small";
        r.state.module_arg3 = c.first ? "small" : "speaker";
        r.script({" collected only"});
        if (c.fits)
            EXPECT_NO_THROW(r.play()) << c.bytes;
        else
            EXPECT_THROW(r.play(), pc::CourseDataError) << c.bytes;
    }
}

TEST(StatementScene, OnePictureClearsTheScreenAndDrawsNoGroundLine) {
    StatementRun r;
    r.dir.write("ONLY.SCR", picture_file(3, 3, [](int, int) { return 1; }));
    r.machine.display.set_mode(pc::ScreenMode::graphics, true);
    r.machine.display.graphics().set_pixel(300, 150, 3);
    r.state.module_arg2 = "only";
    r.script({" collected only"});
    r.play();
    EXPECT_EQ(r.pixel(300, 150), 0);
    EXPECT_EQ(r.pixel(10, 80), 1);
    EXPECT_EQ(r.pixel(100, 170), 0);
}

TEST(StatementScene, WithNoPicturesTheScriptPlaysOverTheScreenShown) {
    StatementRun r;
    pc::Display& d = r.machine.display;
    d.set_mode(pc::ScreenMode::graphics, true);
    pc::GraphicsScreen& g = d.graphics();
    g.set_pixel(0, 40, 3);        // column 0 is never erased
    g.set_pixel(5, 40, 3);        // inside the erased area
    g.set_pixel(5, 0, 3);         // the erase starts at y 0
    g.set_pixel(5, 71, 3);        // below the balloons' bottom line
    g.line(170, 70, 80, 125, 1);  // the tail of a balloon centred at x 150
    g.line(80, 125, 130, 70, 1);
    r.script({" collected only"});
    r.play();
    EXPECT_TRUE(d.colour_signal());
    EXPECT_EQ(r.pixel(0, 40), 3);
    EXPECT_EQ(r.pixel(5, 40), 0);
    EXPECT_EQ(r.pixel(5, 0), 0);
    EXPECT_EQ(r.pixel(5, 71), 3);
    int tail_left = 0;  // the old tail below the bottom line is gone
    for (int y = 71; y < 200; ++y)
        for (int x = 0; x < 320; ++x) tail_left += r.pixel(x, y) == 1;
    EXPECT_EQ(tail_left, 0);
    EXPECT_EQ(r.state.work_text_1[1], "collected only");
}

// ---- balloons and speakers ----------------------------------------------------------------

// How many separate runs of colour-1 pixels pixel row y holds.
int colour_one_runs_in_row(const StatementRun& r, int y) {
    int runs = 0;
    for (int x = 0; x < 320; ++x) runs += r.pixel(x, y) == 1 && (x == 0 || r.pixel(x - 1, y) != 1);
    return runs;
}

struct BalloonCase {
    const char* name;
    const char* speakers;
    int left_x, right_x, centre_x, text_column, tip_x;
    double note_hz;
};

class Balloon : public ::testing::TestWithParam<BalloonCase> {};

TEST_P(Balloon, ThreeLinesOfTwentyCharacters) {
    const BalloonCase& c = GetParam();
    StatementRun r;
    r.state.module_arg4 = c.speakers;
    r.script({" We order twice a", "   month; it comes late  ", ">and it costs us."});
    r.play();

    // Outline from (left, 38) to (right, 70) in colour 1.
    EXPECT_EQ(r.pixel(c.left_x, 38), 1);
    EXPECT_EQ(r.pixel(c.right_x, 38), 1);
    EXPECT_EQ(r.pixel(c.left_x, 54), 1);
    EXPECT_EQ(r.pixel(c.right_x, 54), 1);
    EXPECT_EQ(r.pixel(c.left_x - 1, 54), 0);
    EXPECT_EQ(r.pixel(c.right_x + 1, 54), 0);
    EXPECT_EQ(r.pixel(c.left_x + 1, 37), 0);
    EXPECT_EQ(r.pixel(c.left_x, 70), 1);
    EXPECT_EQ(r.pixel(c.centre_x - 21, 70), 1);
    // The bottom line is open from centre - 20 to centre + 20, where the tail joins it.
    EXPECT_EQ(r.pixel(c.centre_x - 19, 70), 0);
    EXPECT_EQ(r.pixel(c.centre_x, 70), 0);
    EXPECT_EQ(r.pixel(c.centre_x + 19, 70), 0);
    EXPECT_EQ(r.pixel(c.centre_x + 21, 70), 1);
    // The tail runs from the bottom line to the tip at y 125 and back: two lines cross every
    // pixel row between.
    EXPECT_EQ(r.pixel(c.tip_x, 125), 1);
    for (int y : {72, 97, 120}) EXPECT_EQ(colour_one_runs_in_row(r, y), 2) << "y " << y;

    EXPECT_EQ(r.row(5), "");
    EXPECT_EQ(r.row(6), at_column(c.text_column, "We order twice a"));
    EXPECT_EQ(r.row(7), at_column(c.text_column, "month; it comes late"));
    EXPECT_EQ(r.row(8), at_column(c.text_column, "and it costs us."));
    EXPECT_EQ(r.notes(), std::vector<double>{c.note_hz});
}

INSTANTIATE_TEST_SUITE_P(
    Speakers, Balloon,
    ::testing::Values(BalloonCase{"left", "0", 40, 208, 124, 7, 80, kLeftNoteHz},
                      BalloonCase{"right", "1", 92, 260, 176, 13, 210, kRightNoteHz},
                      BalloonCase{"other_digit_right", "7", 92, 260, 176, 13, 210, kRightNoteHz},
                      BalloonCase{"letter_left", "R", 40, 208, 124, 7, 80, kLeftNoteHz},
                      BalloonCase{"missing_left", "", 40, 208, 124, 7, 80, kLeftNoteHz}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatementSpeakers, ZeroOneGivesLeftRightLeft) {
    StatementRun r;
    r.state.module_arg4 = "01";
    r.script({">First.", ">Second one.", ">Third."});
    r.play("  ");
    EXPECT_EQ(r.notes(), (std::vector<double>{kLeftNoteHz, kRightNoteHz, kLeftNoteHz}));
    // The right speaker's balloon and tail are gone; the last balloon is the left one's.
    EXPECT_EQ(r.pixel(260, 60), 0);
    EXPECT_EQ(r.pixel(210, 125), 0);
    EXPECT_EQ(r.pixel(40, 60), 1);
    EXPECT_EQ(r.pixel(80, 125), 1);
    EXPECT_EQ(r.row(8), at_column(7, "Third."));
    // One line of 11 characters for the right speaker: x 164 to 260, text at row 8, column 22.
    EXPECT_EQ(r.row_at_wait(1, 8), at_column(22, "Second one."));
}

TEST(StatementTones, EachBalloonOpensWithAQuarterNoteBeforeItIsDrawn) {
    StatementRun r;
    r.state.module_arg4 = "10";
    r.script({">One.", ">Two."});
    r.play(" ");
    const auto& sounds = r.machine.sounds();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_NEAR(sounds[0].hz, pc::note_frequency(15), 1e-9);
    EXPECT_NEAR(sounds[0].hz, kRightNoteHz, 0.05);
    // A quarter note lasts half a second: it sounds for seven eighths of it.
    EXPECT_EQ(sounds[0].duration_ms, pc::note_length_ms(4) * 7 / 8);
    EXPECT_EQ(pc::note_length_ms(4), 500);
    EXPECT_EQ(sounds[0].start_ms, 0);
    EXPECT_NEAR(sounds[1].hz, pc::note_frequency(5), 1e-9);
    EXPECT_NEAR(sounds[1].hz, kLeftNoteHz, 0.05);
    EXPECT_EQ(sounds[1].duration_ms, pc::note_length_ms(4) * 7 / 8);
    EXPECT_EQ(sounds[1].start_ms, 500);
    EXPECT_EQ(r.machine.clock_ms(), 1000);
    // The first balloon was on the screen at the pause, so it was drawn after its tone.
    EXPECT_EQ(r.row_at_wait(0, 8), at_column(29, "One."));
}

// ---- narration, title, caption ----------------------------------------------------------

TEST(StatementNarration, PrintsInColourOneFromRowThreeThenPauses) {
    StatementRun r;
    r.state.module_arg4 = "1";
    r.script({">Hello.", " The buyer looks at", "<the price list.", " left over"});
    r.play("  ");
    // The narration erased the balloon and stands at row 3, column 6, in colour 1.
    EXPECT_EQ(r.row_at_wait(1, 3), at_column(6, "The buyer looks at"));
    EXPECT_EQ(r.row_at_wait(1, 4), at_column(6, "the price list."));
    EXPECT_EQ(r.row_at_wait(1, 7), "");
    EXPECT_EQ(r.pixel(260, 60), 0);
    const pc::GraphicsScreen& g = r.machine.display.graphics();
    EXPECT_EQ(g.text_cell(3, 6).colour, 1);
    EXPECT_EQ(g.text_cell(4, 20).colour, 1);
    EXPECT_EQ(r.machine.display.graphics_text_colour(), 3);
    EXPECT_EQ(r.state.work_text_1[1], "left over");
}

TEST(StatementNarration, TheErasedBalloonLeavesNoTextColoursBehind) {
    StatementRun r;
    r.state.module_arg4 = "1";
    r.script({">We need it by May.", "<The buyer nods."});
    r.play("  ");
    // The balloon's words and the blanks between them are gone from the colour layer too:
    // only the narration on row 3 is left.
    const std::string colours = pc::colour_snapshot(r.machine.display);
    for (int row = 1; row <= 24; ++row) {
        const std::string line = colours.substr((row - 1) * 41, 40);
        if (row == 3)
            EXPECT_EQ(line, std::string(5, '.') + std::string(15, '1') + std::string(20, '.'));
        else
            EXPECT_EQ(line, std::string(40, '.')) << "row " << row;
    }
}

TEST(StatementTitle, CentresEachLineOnTheThirtyNineColumnsFromColumnTwo) {
    StatementRun r;
    const std::string thirty = "A call on the buyer of Dunmore";                // 30 characters
    const std::string thirty_nine = "Listen for what the customer wants now.";  // 39
    const std::string odd = "Scene 1";  // 7 characters: 19 - 3 = 16 blanks
    ASSERT_EQ(thirty.size(), 30u);
    ASSERT_EQ(thirty_nine.size(), 39u);
    r.script({" " + thirty, "T" + thirty_nine});
    r.play();
    EXPECT_EQ(r.row(1), at_column(6, thirty));
    EXPECT_EQ(r.row(2), at_column(2, thirty_nine));
    EXPECT_EQ(r.state.work_text_1[1], std::string(4, ' ') + thirty);

    StatementRun odd_run;
    odd_run.script({"T" + odd});
    odd_run.play();
    EXPECT_EQ(odd_run.row(1), at_column(18, odd));
}

TEST(StatementTitle, ShowsAtMostTwoLinesWithoutAPause) {
    StatementRun r;
    r.script({" One", " Two", "TThree", ">Said."});
    r.play();
    EXPECT_EQ(r.row(1), at_column(20, "One"));
    EXPECT_EQ(r.row(2), at_column(20, "Two"));
    EXPECT_EQ(r.row(3), "");
    EXPECT_TRUE(r.screens_at_waits.empty());
}

TEST(StatementTitle, LaterBalloonsSpareTheTitleRows) {
    StatementRun r;
    r.script({"TThe title", ">First balloon.", ">Second balloon."});
    r.play(" ");
    EXPECT_EQ(r.row(1), at_column(17, "The title"));
    EXPECT_EQ(r.row(8), at_column(7, "Second balloon."));
}

TEST(StatementTitle, ABalloonAboveYSeventeenLowersTheEraseLimit) {
    StatementRun r;
    // Seven lines: the balloon's top is at 70 - 56 - 8 = 6, above the limit of 17.
    r.script({" The title", "TSecond row", " 1", " 2", " 3", " 4", " 5", " 6", ">7", ">Next."});
    r.play(" ");
    // The seven-line balloon's erase left the title alone; its text starts on row 2.
    EXPECT_EQ(r.row_at_wait(0, 1), at_column(17, "The title"));
    EXPECT_EQ(r.row_at_wait(0, 2), at_column(7, "1        Second row"));
    // The next erase cleared from y 6 down: the title's second row is gone and only the top
    // six pixel rows of its first row stay.
    EXPECT_EQ(r.row(1), "");
    EXPECT_EQ(r.row(2), "");
    const pc::GraphicsScreen& g = r.machine.display.graphics();
    int top_rows = 0, low_rows = 0;
    for (int x = 0; x < 320; ++x) {
        for (int y = 0; y < 6; ++y) top_rows += g.pixel(x, y) != 0;
        for (int y = 6; y < 16; ++y) low_rows += g.pixel(x, y) != 0;
    }
    EXPECT_GT(top_rows, 0);
    EXPECT_EQ(low_rows, 0);
}

TEST(StatementCaption, ShowsTheFirstTwoLinesOnRowsTwentyThreeAndTwentyFour) {
    StatementRun r;
    r.dir.write("LEFT.SCR", picture_file(2, 2, [](int, int) { return 1; }));
    r.dir.write("RIGHT.SCR", picture_file(2, 2, [](int, int) { return 1; }));
    r.state.module_arg2 = "LEFT";
    r.state.module_arg3 = "RIGHT";
    // The second line fills row 24 up to column 40 without moving the rows above.
    const std::string full = "Caption two reaches the right-hand edge";
    ASSERT_EQ(full.size(), 39u);
    r.script({" Caption one", " " + full, "BCaption three"});
    r.play();
    EXPECT_EQ(r.row(23), at_column(2, "Caption one"));
    EXPECT_EQ(r.row(24), at_column(2, full));
    EXPECT_EQ(r.row(25), "");
    // The caption strip from y 169 down was cleared, ground line included.
    EXPECT_EQ(r.pixel(100, 170), 0);
    EXPECT_EQ(r.pixel(0, 170), 0);
    EXPECT_TRUE(r.screens_at_waits.empty());
}

// ---- the pause ----------------------------------------------------------------------------

TEST(StatementPause, PromptEndsInColumnThirtyEightAndTheStripIsClearedAfterwards) {
    StatementRun r;
    r.script({">Said.", " pending"});
    r.machine.keyboard.push("x");  // typed ahead: discarded before the prompt
    r.play(" ");
    EXPECT_EQ(r.machine.key_script().remaining(), 0u);
    EXPECT_TRUE(r.machine.keyboard.empty());
    ASSERT_EQ(r.screens_at_waits.size(), 1u);
    EXPECT_EQ(r.row_at_wait(0, 25), at_column(38 - 11 + 1, "Press a key"));
    EXPECT_EQ(r.row(25), "");
    int strip = 0;
    for (int x = 0; x < 320; ++x)
        for (int y = 188; y < 200; ++y) strip += r.pixel(x, y) != 0;
    EXPECT_EQ(strip, 0);
}

TEST(StatementPause, NoPauseFollowsTheBlockThatEndsOnTheLastRecord) {
    for (const char* code : {">", "<"}) {
        StatementRun r;
        r.script({std::string(code) + "The end."});
        EXPECT_NO_THROW(r.play()) << code;
        EXPECT_TRUE(r.screens_at_waits.empty()) << code;

        StatementRun longer;
        longer.script({std::string(code) + "Not the end.", " pending"});
        EXPECT_THROW(longer.play(), pc::KeysExhausted) << code;
    }
}

TEST(StatementScript, ReadsOnlyTheRecordRange) {
    StatementRun r;
    r.open_text({">Before the range.", " In range", ">ends here.", ">After the range."});
    r.state.text_first_record = 2;
    r.state.text_last_record = 3;
    r.play();
    EXPECT_EQ(r.notes().size(), 1u);
    EXPECT_EQ(r.row(7), at_column(7, "In range"));
    EXPECT_EQ(r.row(8), at_column(7, "ends here."));
}

TEST(StatementScript, TooManyLinesForOneBlockIsACourseDataError) {
    StatementRun r;
    std::vector<std::string> lines(41, " a line");
    lines.push_back(">end");
    r.script(lines);
    EXPECT_THROW(r.play(), pc::CourseDataError);
}

}  // namespace
