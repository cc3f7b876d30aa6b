// Box text: the three layouts with their boxes, shifts and colours, the two block readers,
// the space-bar pause between boxes and the hand-back.
#include "modules/box_text/box_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/menu/menu_support.h"
#include "tests/support/case_names.h"
#include "tests/support/lesson_fixture.h"

namespace {

using menu_test::cell;
using menu_test::text_at;
using test_support::LessonFixture;

constexpr int kPromptColour = 13;  // colour_15
const std::string kSpacePrompt = "Space bar, please";

// Rows and columns count from 1 and both ends belong to the box. The order is top, bottom, left,
// right, which the brace lists below rely on. The colour is that of the outline and also the
// background of the text inside.
struct Box {
    int top, bottom, left, right, colour;
};

// Every cell of the box's outline that no later box covers is a full block in its colour;
// `covered` tells which cells a later box lies over.
void expect_box_edges(const pc::Display& d, const Box& box, const std::vector<Box>& later) {
    auto covered = [&](int r, int c) {
        for (const Box& b : later)
            if (r >= b.top && r <= b.bottom && c >= b.left && c <= b.right) return true;
        return false;
    };
    // Covered cells are skipped, since they belong to the later box. In layout 2 the first box
    // spans rows 5 to 10 and the second begins at row 7, column 9, so the right side at column 50
    // is checked in rows 5 and 6 alone.
    for (int r = box.top; r <= box.bottom; ++r) {
        for (int c : {box.left, box.right}) {
            if (covered(r, c)) continue;
            EXPECT_EQ(cell(d, r, c).ch, 219) << "row " << r << " column " << c;
            EXPECT_EQ(cell(d, r, c).fg, box.colour) << "row " << r << " column " << c;
        }
    }
    // The top edge between the corners is not checked, because a block's first line is printed on
    // that very row.
    for (int c = box.left; c <= box.right; ++c) {
        if (covered(box.bottom, c)) continue;
        EXPECT_EQ(cell(d, box.bottom, c).ch, 219) << "row " << box.bottom << " column " << c;
    }
    // Nothing of the box lies outside it.
    if (box.left > 1 && !covered(box.bottom, box.left - 1)) {
        EXPECT_NE(cell(d, box.bottom, box.left - 1).ch, 219);
    }
    // The limits 1, 80 and 25 keep the neighbouring cell on the screen. A neighbour under a later
    // box is left out, as it may rightly hold a full block.
    if (box.right < 80 && !covered(box.bottom, box.right + 1)) {
        EXPECT_NE(cell(d, box.bottom, box.right + 1).ch, 219);
    }
    if (box.bottom < 25 && !covered(box.bottom + 1, box.left)) {
        EXPECT_NE(cell(d, box.bottom + 1, box.left).ch, 219);
    }
}

// text_at drops trailing blanks, so the expected text must not end in one. Colours are compared
// cell by cell, blanks between words included.
void expect_text(const pc::Display& d, int row, int column, const std::string& text, int fg,
                 int bg) {
    EXPECT_EQ(text_at(d, row, column, column + static_cast<int>(text.size()) - 1), text)
        << "row " << row;
    for (int c = column; c < column + static_cast<int>(text.size()); ++c) {
        EXPECT_EQ(cell(d, row, c).fg, fg) << "row " << row << " column " << c;
        EXPECT_EQ(cell(d, row, c).bg, bg) << "row " << row << " column " << c;
    }
}

struct BoxFixture : LessonFixture {
    // A copy of the display for each key read, not for each pause: a pause that ignores two keys
    // adds three copies.
    std::vector<pc::Display> waits;

    BoxFixture(const std::string& layout, const std::vector<std::string>& text, int last_record) {
        open_text(text);
        state.text_first_record = 1;
        state.text_last_record = static_cast<float>(last_record);
        state.module_arg1 = layout;
        state.colour_15 = kPromptColour;
        // Pause code 2 goes with the prompt at index 2 and a pause that the space bar ends.
        state.pause_code = 2;
        state.prompt_texts[2] = kSpacePrompt;
        // The hand-back code and the starting position differ from what a quit or a finished run
        // leaves behind, so the tests can tell whether the hand-back took place.
        state.handback_code = 7;
        state.prompt_position = "0101";
        // The hook holds a pointer to this fixture, so the fixture must not be copied or moved
        // once it is built.
        machine.set_key_wait_hook([this](const pc::Machine& m) { waits.push_back(m.display); });
    }
};

// Records 1-11 for layout 1: a paired block, two single-record blocks, a paired block.
std::vector<std::string> layout_1_text() {
    // A pair is joined into one line: the blanks that end the first half are dropped, and the
    // blank that starts the second half is kept and separates the words.
    return {"Top line, left half   ",
            " right half",
            ">",
            "Box one text",
            "Box one second line",
            ">",
            "Box two text",
            ">",
            "Bottom left",
            " and right",
            ">"};
}

TEST(BoxTextLayout1, TwoBoxesBetweenTwoTextBlocks) {
    BoxFixture f("1", layout_1_text(), 11);
    f.keys("ab ");  // only the space bar ends the pause
    f.state.return_program = "the_driver";
    EXPECT_EQ(f.run(modules::box_text), "the_driver");
    EXPECT_EQ(f.machine.key_script().remaining(), 0u);
    ASSERT_EQ(f.waits.size(), 3u);  // one pause, three keys read in it

    const pc::Display& paused = f.waits[0];
    expect_text(paused, 2, 1, "Top line, left half right half", 15, 0);
    expect_box_edges(paused, {6, 16, 5, 55, 1}, {});
    expect_text(paused, 6, 6, "Box one text", 15, 1);
    expect_text(paused, 7, 6, "Box one second line", 15, 1);
    // The record is printed with its padding, 40 cells from column 6 to 45, so the box's own full
    // block shows again at column 46.
    EXPECT_EQ(cell(paused, 6, 45).bg, 1);  // the whole 40-character record
    EXPECT_EQ(cell(paused, 6, 46).ch, 219);
    EXPECT_EQ(text_at(paused, 25, 1, 80),
              std::string(78 - kSpacePrompt.size(), ' ') + kSpacePrompt);
    EXPECT_EQ(cell(paused, 25, 78).fg, kPromptColour);
    EXPECT_EQ(cell(paused, 25, 78).bg, 0);
    // Column 57 is right of the first box, which ends at 55, but inside the second, which runs
    // from 11 to 61 and has its top on row 9.
    EXPECT_EQ(text_at(paused, 9, 57, 80), "");  // the second box is not drawn yet

    const pc::Display& d = f.machine.display;
    // The second box hides rows 9 to 16 of the first from column 11 on, so it is passed as a later
    // box here and has none itself.
    expect_box_edges(d, {6, 16, 5, 55, 1}, {{9, 19, 11, 61, 4}});
    expect_box_edges(d, {9, 19, 11, 61, 4}, {});
    expect_text(d, 9, 12, "Box two text", 15, 4);
    expect_text(d, 21, 1, "Bottom left and right", 15, 0);
    EXPECT_EQ(f.row(25), "");  // the prompt was erased and no pause follows the last block
    EXPECT_EQ(d.border(), 0);
    EXPECT_FALSE(d.colour_signal());
    EXPECT_EQ(f.state.next_step, 7);
    EXPECT_EQ(f.state.prompt_position, "2579");
}

TEST(BoxTextLayout1, APairThatStartsAtTheLastRecordIsStillRead) {
    // The range ends at record 11, where the last block's second pair starts.
    std::vector<std::string> text = layout_1_text();
    // Inserting after the eighth record moves the old pair to 11 and 12 and its ">" to 13. The
    // range stops at 11, yet record 12 must still be read to complete the line.
    text.insert(text.begin() + 8, {"Bottom one", " two"});  // records 9-10 and 11-12 are pairs
    BoxFixture f("1", text, 11);
    f.keys(" ");
    f.run(modules::box_text);
    expect_text(f.machine.display, 21, 1, "Bottom one two", 15, 0);
    expect_text(f.machine.display, 22, 1, "Bottom left and right", 15, 0);
}

TEST(BoxTextLayout2, FiveBoxesInGreenAndBlueWithBlackText) {
    BoxFixture f(
        "2", {"Block 1", ">", "Block 2", ">", "Block 3", ">", "Block 4", ">", "Block 5", ">"}, 10);
    f.keys("    ");
    f.run(modules::box_text);
    EXPECT_EQ(f.machine.key_script().remaining(), 0u);
    // waits[k] shows the boxes up to index k. The check on the next box uses its bottom right
    // corner, which no earlier box reaches: row 12, column 54 lies beyond the first box's row 10,
    // column 50.
    ASSERT_EQ(f.waits.size(), 4u);  // four pauses, none after the fifth box
    // Each box lies two rows lower and four columns further right than the one before, so its
    // first text line on the top row stays visible under the later boxes.
    const std::vector<Box> boxes = {{5, 10, 5, 50, 2},
                                    {7, 12, 9, 54, 1},
                                    {9, 14, 13, 58, 2},
                                    {11, 16, 17, 62, 1},
                                    {13, 18, 21, 66, 2}};
    const pc::Display& d = f.machine.display;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const std::vector<Box> later(boxes.begin() + static_cast<long>(k) + 1, boxes.end());
        expect_box_edges(d, boxes[k], later);
        expect_text(d, boxes[k].top, boxes[k].left + 1, "Block " + std::to_string(k + 1), 0,
                    boxes[k].colour);
    }
    // At the k-th pause, box k + 1 is not drawn yet.
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NE(cell(f.waits[k], boxes[k + 1].bottom, boxes[k + 1].right).ch, 219);
    EXPECT_EQ(f.row(25), "");
    EXPECT_EQ(f.state.next_step, 7);
}

TEST(BoxTextLayout2, BlocksAfterTheRangeAreEmptyButBoxesAndPausesStay) {
    // The range holds two blocks; the records after it are never shown.
    BoxFixture f("2", {"Block 1", ">", "Block 2", ">", "not in the range", ">"}, 4);
    // Two blocks of text still need four spaces, because the pauses follow the boxes and not the
    // records.
    f.keys("    ");
    f.run(modules::box_text);
    EXPECT_EQ(f.machine.key_script().remaining(), 0u);
    const pc::Display& d = f.machine.display;
    expect_text(d, 7, 10, "Block 2", 0, 1);
    // The cell where a block's text would start is still a full block, so not even blanks were
    // printed over the box.
    for (const Box& b : {Box{9, 14, 13, 58, 2}, Box{11, 16, 17, 62, 1}, Box{13, 18, 21, 66, 2}})
        EXPECT_EQ(cell(d, b.top, b.left + 1).ch, 219);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(f.row(r).find("not in"), std::string::npos);
}

TEST(BoxTextLayout2, OneSpaceTooFewStopsWithAClearError) {
    // The layout pauses four times however little text there is, so the fourth read finds no key.
    BoxFixture f("2", {"Block 1", ">"}, 2);
    f.keys("   ");
    EXPECT_THROW(f.run(modules::box_text), pc::KeysExhausted);
}

TEST(BoxTextLayout3, TextBlockAboveThreeBoxes) {
    // Record 1 and 2 are a pair, and dropping the first half's trailing blanks gives "Headingof
    // the page". Record 4 is the first box's empty block, 5 to 7 fill the second box, and 8 and 9
    // the third.
    BoxFixture f(
        "3",
        {"Heading  ", "of the page", ">", ">", "Second box", "second line", ">", "Third box", ">"},
        9);
    f.keys("  ");
    f.run(modules::box_text);
    EXPECT_EQ(f.machine.key_script().remaining(), 0u);
    // The pauses fall between the three boxes; neither the heading nor the last box is followed by
    // one.
    ASSERT_EQ(f.waits.size(), 2u);
    const pc::Display& d = f.machine.display;
    expect_text(d, 1, 1, "Headingof the page", 15, 0);
    const std::vector<Box> boxes = {{5, 12, 5, 50, 2}, {10, 17, 15, 60, 1}, {15, 22, 25, 70, 2}};
    for (std::size_t k = 0; k < boxes.size(); ++k)
        expect_box_edges(d, boxes[k],
                         std::vector<Box>(boxes.begin() + static_cast<long>(k) + 1, boxes.end()));
    EXPECT_EQ(cell(d, 5, 6).ch, 219);  // the first block is only its ">" record: nothing printed
    expect_text(d, 10, 16, "Second box", 15, 1);
    expect_text(d, 11, 16, "second line", 15, 1);
    expect_text(d, 15, 26, "Third box", 15, 2);
    EXPECT_EQ(f.state.next_step, 7);
    EXPECT_EQ(f.state.prompt_position, "2579");
}

class BoxTextOtherValue : public ::testing::TestWithParam<std::string> {};

// No key is scripted, so a pause would end in KeysExhausted. Unlike a quit, an unknown layout
// still goes through the normal hand-back.
TEST_P(BoxTextOtherValue, DrawsNothingAndHandsBack) {
    BoxFixture f(GetParam(), {"Block", ">"}, 2);
    f.machine.display.print("left by the last program");
    f.run(modules::box_text);
    EXPECT_EQ(f.row(1), "left by the last program");
    EXPECT_EQ(f.state.next_step, 7);
    EXPECT_EQ(f.state.prompt_position, "2579");
}

// "0" and "4" lie on either side of the known layouts 1 to 3.
INSTANTIATE_TEST_SUITE_P(Values, BoxTextOtherValue, ::testing::Values("", "0", "4", "A", "-1"),
                         test_support::CaseName());

TEST(BoxTextQuit, QuitAtTheStartUpWaitSkipsEverything) {
    BoxFixture f("1", layout_1_text(), 11);
    f.machine.display.print("left by the last program");
    // Wait code 3 is the one that takes "Q" as quit.
    f.state.next_step = 3;
    f.state.prompt_text = "Q";
    f.state.prompt_position = "2570";
    f.keys("Q");
    f.run(modules::box_text);
    EXPECT_EQ(f.row(1), "left by the last program");
    // A quit skips the hand-back: next_step keeps the 0 left by the wait instead of 7, and the
    // position stays "2570" instead of becoming "2579".
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "2570");
    EXPECT_NE(f.state.quit_flag, 0);
}

}  // namespace
