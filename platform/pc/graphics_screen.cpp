#include "platform/pc/graphics_screen.h"

#include <algorithm>
#include <cstdlib>

#include "platform/pc/font8x8.h"

namespace pc {

std::uint8_t GraphicsScreen::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels_[y * width + x];
}

void GraphicsScreen::set_pixel(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels_[y * width + x] = static_cast<std::uint8_t>(colour & 3);
}

void GraphicsScreen::clear() {
    pixels_.fill(0);
    for (auto& row : text_cells_) row.fill(GraphicsTextCell{});
}

void GraphicsScreen::draw_glyph(int row, int column, std::uint8_t ch, int colour) {
    if (row < 1 || row > text_rows || column < 1 || column > text_columns) return;
    const auto& glyph = font8x8()[ch];
    const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx)
            set_pixel(x0 + dx, y0 + dy, (glyph[dy] & (0x80 >> dx)) ? colour : 0);
    text_cells_[row - 1][column - 1] = GraphicsTextCell{ch, static_cast<std::uint8_t>(colour & 3)};
}

void GraphicsScreen::scroll_text_rows(int first, int last) {
    const int top = (first - 1) * 8, bottom = last * 8;  // pixel rows [top, bottom)
    std::copy(pixels_.begin() + (top + 8) * width, pixels_.begin() + bottom * width,
              pixels_.begin() + top * width);
    std::fill(pixels_.begin() + (bottom - 8) * width, pixels_.begin() + bottom * width, 0);
    for (int r = first; r < last; ++r) text_cells_[r - 1] = text_cells_[r];
    text_cells_[last - 1].fill(GraphicsTextCell{});
}

}  // namespace pc

namespace pc {

void GraphicsScreen::line(int x1, int y1, int x2, int y2, int colour) {
    // Bresenham's line from the first point to the second.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        set_pixel(x1, y1, colour);
        if (x1 == x2 && y1 == y2) break;
        const int e2 = 2 * error;
        if (e2 >= dy) error += dy, x1 += sx;
        if (e2 <= dx) error += dx, y1 += sy;
    }
}

void GraphicsScreen::box(int x1, int y1, int x2, int y2, int colour) {
    line(x1, y1, x2, y1, colour);
    line(x1, y2, x2, y2, colour);
    line(x1, y1, x1, y2, colour);
    line(x2, y1, x2, y2, colour);
}

void GraphicsScreen::filled_box(int x1, int y1, int x2, int y2, int colour) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) set_pixel(x, y, colour);
}

}  // namespace pc
