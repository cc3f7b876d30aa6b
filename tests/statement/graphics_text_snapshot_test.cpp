// Text read back from the graphics screen: a character counts only while its cell still
// shows its glyph, so text that a program has cleared or drawn over no longer reads back.
#include <gtest/gtest.h>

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

}  // namespace
