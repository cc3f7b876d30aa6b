// The text page: the stored picture, the frame lines, the records below them and the
// hand-back sums.
#include "modules/text_page/text_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/lesson_fixture.h"

namespace {

using test_support::LessonFixture;

// An image block 8 pixels wide and 2 high: row 0 is 1 2 3 0 0 3 2 1, row 1 all colour 3.
const frame::Picture kPicture = {16, 0, 2, 0, 0x6C, 0x39, 0xFF, 0xFF};

// Reads columns 1 to 40 of one row, turns a cell whose code is 0 into a blank, then drops the
// trailing blanks, so a row with nothing on it gives an empty string. Leading blanks stay, which
// lets a caller check the starting column: text from column 6 comes back with five blanks before
// it.
std::string graphics_text(const pc::Display& d, int row) {
    std::string text;
    for (int c = 1; c <= 40; ++c) {
        const auto ch = d.graphics().text_cell(row, c).ch;
        text += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Sets up the state that the tests share; a test changes what it needs before its run. The flags
// and codes differ from one another, so the sums tell which were added: 16 + 32 + 3 is 51 and 16 +
// 32 + 1 is 49. The prompt position starts as 2501, so that 2439 afterwards can only come from the
// program.
struct PageFixture : LessonFixture {
    PageFixture() {
        state.frame_picture = kPicture;
        state.colour_16 = 9;
        state.colour_01 = 0;
        state.step_flag_1 = 16;
        state.step_flag_2 = 32;
        state.handback_code = 3;
        state.pause_code = 1;
        state.prompt_position = "2501";
    }
};

struct HandBackCase {
    const char* arg;
    float next_step;
};

class TextPageHandBack : public ::testing::TestWithParam<HandBackCase> {};

// The argument picks the code that joins the two step flags: "S" adds handback_code and "U" adds
// pause_code. Whatever the argument is, the program must still return to return_program and set
// the prompt position.
TEST_P(TextPageHandBack, SumsTheStepFlagsWithTheCodeItsArgumentNames) {
    PageFixture f;
    f.open_text({"only record"});
    f.state.text_first_record = 1;
    f.state.text_last_record = 1;
    f.state.module_arg1 = GetParam().arg;
    f.state.return_program = "the_driver";
    EXPECT_EQ(f.run(modules::text_page), "the_driver");
    EXPECT_EQ(f.state.next_step, GetParam().next_step);
    EXPECT_EQ(f.state.prompt_position, "2439");
}

// The match is exact: a small letter, a trailing blank, an empty argument or another letter gives
// 0, not even the 48 of the two flags alone.
INSTANTIATE_TEST_SUITE_P(Arguments, TextPageHandBack,
                         ::testing::Values(HandBackCase{"S", 51}, HandBackCase{"U", 49},
                                           HandBackCase{"s", 0}, HandBackCase{"u", 0},
                                           HandBackCase{"", 0}, HandBackCase{"S ", 0},
                                           HandBackCase{"X", 0}),
                         test_support::CaseNameBy(&HandBackCase::arg));

TEST(TextPage, DrawsPictureFrameLinesAndRecords) {
    PageFixture f;
    // Record 3 has 39 characters and the row has room for 35 from column 6, so HIDE must not
    // appear. The records outside the range hold text too, so that a range off by one would show.
    f.open_text({"not shown", "not shown", "First record of the page, 35 chars!HIDE",
                 ">starts with a terminator", "third", "after the range"});
    f.state.text_first_record = 3;
    f.state.text_last_record = 5;
    f.state.module_arg1 = "S";
    // The screen is in graphics mode already and holds one pixel, so colour 0 at (100, 100) after
    // the run shows that the program clears even then.
    f.machine.display.set_mode(pc::ScreenMode::graphics, false);
    f.machine.display.graphics().set_pixel(100, 100, 2);
    f.run(modules::text_page);
    const pc::Display& d = f.machine.display;
    const pc::GraphicsScreen& g = d.graphics();
    EXPECT_TRUE(d.is_graphics());
    EXPECT_TRUE(d.colour_signal());
    EXPECT_EQ(g.background(), 9);
    EXPECT_EQ(g.palette(), 0);
    EXPECT_EQ(g.pixel(100, 100), 0);  // cleared
    // The picture at (0, 0).
    const std::vector<int> row_0 = {1, 2, 3, 0, 0, 3, 2, 1};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(g.pixel(x, 0), row_0[x]) << "x " << x;
        EXPECT_EQ(g.pixel(x, 1), 3) << "x " << x;
    }
    // The pixel just right of the picture stays 0, so exactly 8 columns were drawn.
    EXPECT_EQ(g.pixel(8, 0), 0);
    // Frame lines with top offset 10 in colour 3.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 10},
                                                        {200, 10},
                                                        {319, 10},
                                                        {12, 12},
                                                        {319, 12},
                                                        {10, 100},
                                                        {10, 199},
                                                        {12, 150},
                                                        {12, 199}})
        EXPECT_EQ(g.pixel(x, y), 3) << x << "," << y;
    // These points lie in the gap between the two lines, at 10 and 12, and just left of the outer
    // corner.
    EXPECT_EQ(g.pixel(11, 11), 0);
    EXPECT_EQ(g.pixel(9, 10), 0);
    EXPECT_EQ(g.pixel(11, 150), 0);
    // Records 3-5 on rows 12-14 from column 6, their first 35 characters only.
    EXPECT_EQ(graphics_text(d, 11), "");
    EXPECT_EQ(graphics_text(d, 12), "     First record of the page, 35 chars!");
    EXPECT_EQ(graphics_text(d, 13), "     >starts with a terminator");
    EXPECT_EQ(graphics_text(d, 14), "     third");
    EXPECT_EQ(graphics_text(d, 15), "");
    EXPECT_EQ(f.state.next_step, 51);
}

std::vector<std::string> numbered_records(int count) {
    std::vector<std::string> text;
    for (int i = 1; i <= count; ++i) text.push_back("record " + std::to_string(i));
    return text;
}

TEST(TextPage, OneRecordPerRowFromRow12) {
    PageFixture f;
    f.open_text(numbered_records(12));
    f.state.text_first_record = 1;
    f.state.text_last_record = 12;
    f.run(modules::text_page);
    const pc::Display& d = f.machine.display;
    // Record i belongs on row 11 + i, so record 12 lands on row 23 and row 24 stays empty.
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(graphics_text(d, 11 + i), "     record " + std::to_string(i));
    EXPECT_EQ(graphics_text(d, 24), "");
}

// Each record's 35 characters from column 6 end in column 40; on rows 24 and 25 that must not
// scroll the picture and the text up.
TEST(TextPage, TheFourteenthRecordIsPrintedOnRow25AndNothingMoves) {
    PageFixture f;
    f.open_text(numbered_records(14));
    f.state.text_first_record = 1;
    f.state.text_last_record = 14;
    f.run(modules::text_page);
    const pc::Display& d = f.machine.display;
    // A scroll by one row would have put record 2 here and moved record 14 up to row 24.
    EXPECT_EQ(graphics_text(d, 12), "     record 1");
    EXPECT_EQ(graphics_text(d, 24), "     record 13");
    EXPECT_EQ(graphics_text(d, 25), "     record 14");
    EXPECT_EQ(d.graphics().pixel(10, 10), 3);  // the frame has not moved
}

TEST(TextPage, QuitAtTheStartUpWaitDrawsNothing) {
    PageFixture f;
    f.open_text({"record"});
    f.state.text_first_record = 1;
    f.state.text_last_record = 1;
    f.state.module_arg1 = "S";
    // Starts at a value other than 0, so that the 0 checked below must have been written by the
    // program on its way out.
    f.state.next_step = 3;
    f.state.prompt_text = "Q";
    f.keys("q");
    f.machine.display.print("left by the last program");
    f.run(modules::text_page);
    EXPECT_FALSE(f.machine.display.is_graphics());
    EXPECT_EQ(f.row(1), "left by the last program");
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "2501");
}

}  // namespace
