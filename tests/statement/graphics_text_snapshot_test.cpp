// Text read back from the graphics screen: a character counts only while its cell still
// shows its glyph, so text that a program has cleared or drawn over no longer reads back.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/pc/display.h"
#include "platform/pc/text_snapshot.h"

namespace {

TEST(GraphicsTextSnapshot, ClearedOrOverdrawnTextNoLongerReadsBack) {
    pc::Display d;
    d.set_mode(pc::ScreenMode::graphics, true);
    d.locate(25, 3);
    d.print("Press");
    d.locate(10, 1);
    d.print("kept");
    ASSERT_EQ(pc::screen_row(d, 25), "  Press");

    d.graphics().filled_box(1, 188, 319, 199, 0);
    const int x = 8 + 7, y = 9 * 8 + 7;  // one pixel of the "e" of "kept" changed
    d.graphics().set_pixel(x, y, d.graphics().pixel(x, y) == 2 ? 1 : 2);
    EXPECT_EQ(pc::screen_row(d, 25), "");
    EXPECT_EQ(pc::screen_row(d, 10), "k pt");
    const std::string colours = pc::colour_snapshot(d);
    EXPECT_EQ(colours.substr(9 * 41, 40), "3.33" + std::string(36, '.'));
}

// Drawing that puts pixels into a cell forgets the text the cell held, a blank's colour as
// well, even where the pixels drawn are those already shown; placing by exclusive-or keeps it.
TEST(GraphicsTextSnapshot, DrawingIntoACellForgetsItsTextBlanksIncluded) {
    // An 8x8 image block of colour 0: 16 bits a row, 8 rows.
    std::vector<std::uint8_t> blank_block = {16, 0, 8, 0};
    blank_block.resize(4 + 8 * 2, 0);
    struct Case {
        const char* what;
        std::function<void(pc::GraphicsScreen&)> draw;
        bool forgets;
    };
    // The blank of "ab cd" on row 5 from column 3 is cell (5, 5): pixels (32..39, 32..39).
    const std::vector<Case> cases = {
        {"a box filled in colour 0 over its last pixel row",
         [](pc::GraphicsScreen& g) { g.filled_box(30, 39, 39, 60, 0); }, true},
        {"a line", [](pc::GraphicsScreen& g) { g.line(35, 20, 35, 33, 0); }, true},
        {"a box outline", [](pc::GraphicsScreen& g) { g.box(38, 38, 50, 50, 0); }, true},
        {"a pixel", [](pc::GraphicsScreen& g) { g.set_pixel(36, 36, 0); }, true},
        {"a fill", [](pc::GraphicsScreen& g) { g.flood_fill(34, 34, 0, 3); }, true},
        {"a picture placed over it",
         [&](pc::GraphicsScreen& g) {
             g.place_image(blank_block, 39, 39, pc::PlaceMode::overwrite);
         },
         true},
        {"a picture placed by exclusive-or",
         [&](pc::GraphicsScreen& g) {
             g.place_image(blank_block, 32, 32, pc::PlaceMode::exclusive_or);
         },
         false},
    };
    for (const Case& c : cases) {
        pc::Display d;
        d.set_mode(pc::ScreenMode::graphics, true);
        d.locate(5, 3);
        d.print("ab cd");
        ASSERT_EQ(pc::colour_snapshot(d).substr(4 * 41, 8), "..33333.");
        c.draw(d.graphics());
        const auto& cell = d.graphics().text_cell(5, 5);
        EXPECT_EQ(cell.ch, c.forgets ? 0 : ' ') << c.what;
        EXPECT_EQ(cell.colour, c.forgets ? 0 : 3) << c.what;
        EXPECT_EQ(pc::colour_snapshot(d)[4 * 41 + 4], c.forgets ? '.' : '3') << c.what;
    }
}

}  // namespace
