// What the terminal shows for each kind of screen: text cells, 40-column doubling, the
// cursor, and the graphics screen as block symbols with its text as characters.
#include "platform/frontends/terminal/terminal_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/cp437.h"
#include "platform/pc/display.h"
#include "platform/pc/font8x8.h"

namespace {

using frontends::FrameComposer;
using frontends::TermCell;
using frontends::TermFrame;

// A row of the frame as UTF-8 with trailing blanks removed (a cell covered by the
// double-width character to its left adds nothing).
std::string frame_row(const TermFrame& frame, int row) {
    std::string out;
    for (int column = 1; column <= TermFrame::columns; ++column)
        if (frame.at(row, column).ch != 0) pc::append_utf8(out, frame.at(row, column).ch);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST(TerminalFrame, Text80ShowsEveryCellInItsColours) {
    pc::Display display;
    display.set_mode(pc::ScreenMode::text80, true);
    display.set_border(4);
    display.set_foreground(14);
    display.set_background(1);
    display.locate(3, 5);
    display.print("Hello \xDB\x1A");

    FrameComposer composer;
    const TermFrame frame = composer.compose(display);
    EXPECT_EQ(frame_row(frame, 3), "    Hello █→");
    EXPECT_EQ(frame.at(3, 5), (TermCell{U'H', 14, 1}));
    EXPECT_EQ(frame.at(3, 11), (TermCell{U'\u2588', 14, 1}));
    EXPECT_EQ(frame.at(3, 4), (TermCell{U' ', 7, 0}));
    EXPECT_EQ(frame.surround, 4);
    EXPECT_FALSE(frame.cursor.visible);
}

TEST(TerminalFrame, ShowsTheVisiblePageOnly) {
    pc::Display display;
    display.set_pages(1, 0);
    display.print("drawn on page 1");
    FrameComposer composer;
    EXPECT_EQ(frame_row(composer.compose(display), 1), "");
    display.set_pages(1, 1);
    EXPECT_EQ(frame_row(composer.compose(display), 1), "drawn on page 1");
}

TEST(TerminalFrame, Text40TakesTwoTerminalColumnsPerCell) {
    pc::Display display;
    display.set_mode(pc::ScreenMode::text40, true);
    display.set_foreground(10);
    display.locate(2, 3);
    display.print("Ab\xDA\xC4\xBF");

    FrameComposer composer;
    const TermFrame frame = composer.compose(display);
    // Letters are the terminal's double-width forms, side by side as on the PC.
    EXPECT_EQ(frame_row(frame, 2), "    Ａｂ┌───┐");
    EXPECT_EQ(frame.at(2, 5), (TermCell{U'Ａ', 10, 0}));
    EXPECT_EQ(frame.at(2, 6), (TermCell{0, 10, 0}));

    // A terminal whose font has no double-width letters (the Linux console) spaces them out.
    composer.set_wide_letters(false);
    const TermFrame narrow = composer.compose(display);
    EXPECT_EQ(frame_row(narrow, 2), "    A b ┌───┐");
    EXPECT_EQ(narrow.at(2, 6), (TermCell{U' ', 10, 0}));
}

TEST(TerminalFrame, WideHalvesKeepBlocksAndLinesUnbroken) {
    struct Case {
        std::uint8_t ch;
        char32_t left, right;
    };
    const Case cases[] = {
        {'x', U'x', U' '}, {219, U'█', U'█'}, {220, U'▄', U'▄'}, {223, U'▀', U'▀'},
        {176, U'░', U'░'}, {221, U'█', U' '}, {222, U' ', U'█'}, {196, U'─', U'─'},
        {205, U'═', U'═'}, {218, U'┌', U'─'}, {201, U'╔', U'═'}, {191, U'┐', U' '},
        {179, U'│', U' '}, {197, U'┼', U'─'}, {216, U'╪', U'═'}, {199, U'╟', U'─'},
        {182, U'╢', U' '}, {0, U' ', U' '},
    };
    for (const Case& c : cases) {
        const auto [left, right] = frontends::wide_halves(c.ch);
        EXPECT_EQ(left, c.left) << "character " << int(c.ch);
        EXPECT_EQ(right, c.right) << "character " << int(c.ch);
    }
}

TEST(TerminalFrame, WideLettersAreTheDoubleWidthFormsOfPrintableAscii) {
    struct Case {
        std::uint8_t ch;
        char32_t left, right;
    };
    const Case cases[] = {
        {'!', U'！', 0},   {'A', U'Ａ', 0},   {'z', U'ｚ', 0},   {'~', U'～', 0},
        {'0', U'０', 0},   {' ', U' ', U' '}, {130, U'é', U' '}, {219, U'█', U'█'},
        {196, U'─', U'─'}, {127, U'⌂', U' '}, {218, U'┌', U'─'}, {0, U' ', U' '},
    };
    for (const Case& c : cases) {
        const auto [left, right] = frontends::wide_halves(c.ch, true);
        EXPECT_EQ(left, c.left) << "character " << int(c.ch);
        EXPECT_EQ(right, c.right) << "character " << int(c.ch);
    }
}

TEST(TerminalFrame, CursorShowsWhereTheProgramWritesInItsShape) {
    pc::Display display;
    display.locate(5, 10);
    display.set_cursor_visible(true);
    FrameComposer composer;
    TermFrame frame = composer.compose(display);
    EXPECT_EQ(frame.cursor, (frontends::TermCursor{true, 5, 10, false}));

    display.set_cursor_shape(1, 7);
    EXPECT_TRUE(composer.compose(display).cursor.block);

    display.set_mode(pc::ScreenMode::text40, true);
    display.locate(7, 10);
    EXPECT_EQ(composer.compose(display).cursor, (frontends::TermCursor{true, 7, 19, true}));

    display.set_pages(1, 0);  // written to a page that is not shown
    EXPECT_FALSE(composer.compose(display).cursor.visible);
}

// The graphics screen: background 1 (blue), palette 1 (cyan, magenta, white).
pc::Display graphics_display() {
    pc::Display display;
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().set_background(1);
    display.graphics().set_palette(1);
    return display;
}

TEST(TerminalFrame, GraphicsTextShowsAsCharactersInTheirColour) {
    pc::Display display = graphics_display();
    display.poke(pc::kGraphicsTextColourAddress, 2);
    display.locate(2, 3);
    display.print("Hi there");

    FrameComposer composer;
    const TermFrame frame = composer.compose(display);
    EXPECT_EQ(frame_row(frame, 2), "    Ｈｉ  ｔｈｅｒｅ");
    EXPECT_EQ(frame.at(2, 5), (TermCell{U'Ｈ', 5, 1}));  // colour 2 of palette 1: magenta
    EXPECT_EQ(frame.at(2, 6), (TermCell{0, 5, 1}));
    EXPECT_EQ(frame.surround, 1);
    for (int column = 1; column <= TermFrame::columns; ++column)
        EXPECT_EQ(frame.at(1, column).bg, 1);
}

TEST(TerminalFrame, GraphicsTextDrawnOverIsNoLongerShownAsText) {
    pc::Display display = graphics_display();
    display.locate(1, 1);
    display.print("AB");
    display.graphics().set_pixel(9, 3, 1);  // one pixel of the B's cell changed
    EXPECT_TRUE(frontends::graphics_cell_shows_text(display.graphics(), 1, 1));
    EXPECT_FALSE(frontends::graphics_cell_shows_text(display.graphics(), 1, 2));
    EXPECT_FALSE(
        frontends::graphics_cell_shows_text(display.graphics(), 1, 3));  // nothing printed there

    FrameComposer composer;
    const TermFrame frame = composer.compose(display);
    EXPECT_EQ(frame.at(1, 1).ch, U'Ａ');
    EXPECT_NE(frame.at(1, 3).ch, U'Ｂ');

    display.locate(1, 2);
    display.print("C");  // printing again makes it text once more
    EXPECT_EQ(composer.compose(display).at(1, 3).ch, U'Ｃ');
}

TEST(TerminalFrame, GraphicsPixelsBecomeBlockSymbolsInTheScreenColours) {
    pc::Display display = graphics_display();
    display.graphics().filled_box(0, 100, 319, 199, 3);  // white lower half
    display.graphics().filled_box(0, 0, 1, 7,
                                  2);  // magenta left half of the first cell (4 x 8 pixels)

    FrameComposer composer;
    const TermFrame frame = composer.compose(display);
    // Cell rows of 8 pixels: rows 1-12 blue, row 13 (pixels 96-103) half and half, 14-25 white.
    EXPECT_EQ(frame.at(5, 40), (TermCell{U' ', frame.at(5, 40).fg, 1}));
    EXPECT_EQ(frame.at(20, 40), (TermCell{U' ', frame.at(20, 40).fg, 7}));
    const TermCell half = frame.at(13, 40);
    if (half.ch == U'▄')
        EXPECT_EQ(half, (TermCell{U'▄', 7, 1}));
    else
        EXPECT_EQ(half, (TermCell{U'▀', 1, 7}));
    const TermCell left = frame.at(1, 1);
    if (left.ch == U'▌')
        EXPECT_EQ(left, (TermCell{U'▌', 5, 1}));
    else
        EXPECT_EQ(left, (TermCell{U'▐', 1, 5}));
    // Every colour shown is one of the four on the screen.
    for (int row = 1; row <= TermFrame::rows; ++row)
        for (int column = 1; column <= TermFrame::columns; ++column) {
            const int bg = frame.at(row, column).bg;
            EXPECT_TRUE(bg == 1 || bg == 5 || bg == 7) << row << "," << column;
        }
}

// The composer keeps the cells of the last graphics frame and draws again only what changed;
// after every kind of change its frame must be the one a fresh composer builds.
TEST(TerminalFrame, KeptGraphicsCellsNeverGoStale) {
    pc::Display display = graphics_display();
    FrameComposer kept;
    auto expect_fresh = [&](const char* step) {
        FrameComposer fresh;
        EXPECT_TRUE(kept.compose(display) == fresh.compose(display)) << "after " << step;
    };
    expect_fresh("the first frame");
    display.graphics().line(0, 0, 319, 199, 3);
    expect_fresh("a line");
    display.locate(5, 5);
    display.print("Text over the line");
    expect_fresh("text");
    display.graphics().set_palette(0);
    expect_fresh("a palette change");
    display.graphics().set_background(4);
    expect_fresh("a background change");

    // The same pixels as a printed "A", but drawn as pixels: no longer text.
    display.locate(1, 1);
    display.print("A");
    expect_fresh("a letter");
    display.graphics().clear();
    const auto& glyph = pc::font8x8()['A'];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (glyph[y] & (0x80 >> x)) display.graphics().set_pixel(x, y, 3);
    EXPECT_NE(kept.compose(display).at(1, 1).ch, U'A');
    expect_fresh("the letter's pixels drawn without text");
}

}  // namespace
