// The display as the PC's monitor showed it: an RGB image of the visible screen, drawn with
// the PC's 8x8 font and colours. PNG snapshots, the window and the terminal's graphics view
// all show this one image.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/display.h"
#include "platform/pc/font8x8.h"

namespace pc {

// 0xRRGGBB of PC colour 0-15 (the standard 16-colour palette, brown for 6).
std::uint32_t pc_colour_rgb(int colour);

// The PC colour (0-15) that a graphics pixel value 0-3 shows with the given background and palette.
int graphics_pixel_colour(int value, int background, int palette);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows top first
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Visits the cells of rows first..last of the visible text page as the monitor shows them,
// row by row: visit(row, column, cell, lines), where lines[y] holds the eight pixels of scan
// line y with bit 7 leftmost and a 1 where the foreground shows (the glyph, and the cursor's
// scan lines when the cursor is drawn there). The RGB image and the PNG snapshots are both
// made from this.
template <class Visit>
void for_each_text_cell(const Display& display, bool draw_cursor, Visit&& visit, int first = 1,
                        int last = TextScreen::rows) {
    const auto& font = font8x8();
    const int page = display.visible_page();
    const bool cursor = draw_cursor && display.cursor_visible() && page == display.active_page();
    for (int row = first; row <= last; ++row) {
        for (int column = 1; column <= display.columns(); ++column) {
            const Cell& cell = display.text().cell(page, row, column);
            const auto& glyph = font[cell.ch];
            if (cursor && display.cursor_row() == row && display.cursor_column() == column) {
                std::uint8_t lines[8];
                for (int y = 0; y < 8; ++y)
                    lines[y] = y >= display.cursor_first_line() && y <= display.cursor_last_line()
                                   ? 0xFF
                                   : glyph[y];
                visit(row, column, cell, lines);
            } else {
                visit(row, column, cell, glyph.data());
            }
        }
    }
}

// Whether the cursor is drawn on this row of the visible screen, and where.
inline bool cursor_drawn_on_row(const Display& display, bool draw_cursor, int row) {
    return draw_cursor && !display.is_graphics() && display.cursor_visible() &&
           display.visible_page() == display.active_page() && display.cursor_row() == row;
}

// 80-column text: 640x200; 40-column text and the graphics screen: 320x200. The cursor is
// drawn when it is visible (its scan lines in the cell's foreground colour).
Image render_display(const Display& display, bool draw_cursor = true);

}  // namespace pc
