// Writing on the text screen: wrap at the last column, line ends, the row-24 scroll, pages,
// mode switches and clearing.
#include <gtest/gtest.h>

#include "platform/pc/display.h"
#include "platform/pc/text_snapshot.h"

namespace {

using pc::Display;
using pc::ScreenMode;

// The text of row r on the shown page, with trailing blanks cut, so an untouched row compares
// equal to "".
std::string row(const Display& d, int r) { return pc::screen_row(d, r); }

TEST(TextScreen, WritesAtTheCursorInTheCurrentColours) {
    Display d;
    d.set_foreground(14);
    d.set_background(1);
    d.locate(3, 5);
    d.print("Hi");
    EXPECT_EQ(row(d, 3), "    Hi");
    // Arguments are page, row and column, with rows and columns counted from 1 as in locate; the
    // page counts from 0.
    EXPECT_EQ(d.text().cell(0, 3, 5), (pc::Cell{'H', 14, 1}));
    EXPECT_EQ(d.cursor_column(), 7);
}

TEST(TextScreen, WrapsPastTheLastColumnOnBothWidths) {
    for (auto [mode, width] :
         {std::pair{ScreenMode::text80, 80}, std::pair{ScreenMode::text40, 40}}) {
        Display d;
        d.set_mode(mode, true);
        d.locate(2, width - 1);
        d.print("abcd");
        // Starting one column before the edge, "a" and "b" fill the last two columns and "cd" goes
        // on at column 1 of the next row.
        EXPECT_EQ(row(d, 2), std::string(width - 2, ' ') + "ab") << width;
        EXPECT_EQ(row(d, 3), "cd") << width;
    }
}

// The wrap is put off until another character arrives. Wrapping as soon as column 80 is filled
// would scroll row 24 too early and add an empty row after a full line.
TEST(TextScreen, TextEndingInTheLastColumnDoesNotMoveOn) {
    Display d;
    d.locate(1, 1);
    d.print("top");
    d.locate(24, 71);
    d.print("0123456789");  // ends in column 80 of row 24: nothing scrolls yet
    EXPECT_EQ(row(d, 1), "top");
    EXPECT_EQ(d.cursor_row(), 24);
    d.print("x");  // the next character goes on at the next row, scrolling
    EXPECT_EQ(row(d, 1), "");
    EXPECT_EQ(row(d, 23), std::string(70, ' ') + "0123456789");
    EXPECT_EQ(row(d, 24), "x");
    d.locate(25, 71);
    // Row 25 has no row to wrap to: "0" to "9" fill columns 71 to 80, then "A" and "B" both land
    // in column 80, leaving "012345678B".
    d.print("0123456789AB");  // past the edge of the bottom row: the last column is written over
    EXPECT_EQ(row(d, 23), std::string(70, ' ') + "0123456789");
    EXPECT_EQ(row(d, 25), std::string(70, ' ') + "012345678B");
    d.locate(5, 75);
    d.print_line("abcdef");  // a line end after a full row moves down one row only
    EXPECT_EQ(d.cursor_row(), 6);
}

TEST(TextScreen, LineEndOnRow24ScrollsRows1To24AndKeepsRow25) {
    Display d;
    d.locate(1, 1);
    d.print("top");
    d.locate(2, 1);
    d.print("second");
    d.locate(25, 1);
    d.print("bottom");
    d.locate(24, 1);
    d.print_line("last");
    EXPECT_EQ(row(d, 1), "second");
    EXPECT_EQ(row(d, 23), "last");
    EXPECT_EQ(row(d, 24), "");
    EXPECT_EQ(row(d, 25), "bottom");
    EXPECT_EQ(d.cursor_row(), 24);
    EXPECT_EQ(d.cursor_column(), 1);
}

TEST(TextScreen, LineEndAboveRow24MovesDown) {
    Display d;
    d.locate(5, 10);
    d.print_line("x");
    EXPECT_EQ(d.cursor_row(), 6);
    EXPECT_EQ(d.cursor_column(), 1);
}

TEST(TextScreen, PagesAreWrittenAndShownSeparately) {
    Display d;
    // The first argument is the page written to, the second the page shown. Row reads the shown
    // page, so the text appears once page 1 is shown.
    d.set_pages(1, 0);
    d.locate(1, 1);
    d.print("hidden page");
    EXPECT_EQ(row(d, 1), "");
    d.set_pages(1, 1);
    EXPECT_EQ(row(d, 1), "hidden page");
    d.set_pages(0, 0);
    EXPECT_EQ(row(d, 1), "");
}

TEST(TextScreen, ClearFillsTheActivePageInTheCurrentColours) {
    Display d;
    d.print("old");
    d.set_background(4);
    d.clear();
    EXPECT_EQ(row(d, 1), "");
    // A cell that was never printed to has the new background, so clear fills the whole page and
    // not just the used cells.
    EXPECT_EQ(d.text().cell(0, 10, 10).bg, 4);
    EXPECT_EQ(d.cursor_row(), 1);
}

TEST(TextScreen, SwitchingModeClearsButTheSameModeKeeps) {
    Display d;
    d.print("kept");
    // A new display is already in text80, so this call changes no mode and the text stays.
    d.set_mode(ScreenMode::text80, false);
    EXPECT_EQ(row(d, 1), "kept");
    d.set_mode(ScreenMode::text40, true);
    EXPECT_EQ(row(d, 1), "");
}

TEST(TextScreen, SnapshotShowsCodePage437AsUnicodeWithColours) {
    Display d;
    d.set_foreground(15);
    // The byte 0x1a is a control code in ASCII, but here it is drawn as the code page's arrow.
    d.print("\xdb\x1a\xe5");
    EXPECT_EQ(row(d, 1), "█→σ");
    const std::string colours = pc::colour_snapshot(d);
    // One hex digit stands for one cell: three printed cells in colour 15, then an untouched one
    // in 7.
    EXPECT_EQ(colours.substr(0, 4), "fff7");
    // Offset 81 skips the 80 foreground digits of row 1 and one separator; the background digits
    // follow.
    EXPECT_EQ(colours.substr(81, 4), "0000");
}

}  // namespace
