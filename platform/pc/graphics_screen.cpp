#include "platform/pc/graphics_screen.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/pc/font8x8.h"

namespace pc {

std::optional<ImageBlockShape> image_block_shape(std::span<const std::uint8_t> block) {
    if (block.size() < 4) return std::nullopt;
    const int width_bits = block[0] | (block[1] << 8);
    const int height = block[2] | (block[3] << 8);
    return ImageBlockShape{width_bits / 2, height, (width_bits + 7) / 8};
}

std::uint8_t GraphicsScreen::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels_[y * width + x];
}

void GraphicsScreen::set_pixel(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels_[y * width + x] = static_cast<std::uint8_t>(colour & 3);
    text_cells_[y / 8][x / 8] = GraphicsTextCell{};
}

void GraphicsScreen::forget_text(int left, int top, int right, int bottom) {
    for (int row = top / 8; row <= bottom / 8; ++row)
        std::fill(text_cells_[row].begin() + left / 8, text_cells_[row].begin() + right / 8 + 1,
                  GraphicsTextCell{});
}

void GraphicsScreen::clear() {
    pixels_.fill(0);
    for (auto& row : text_cells_) row.fill(GraphicsTextCell{});
    set_pen(width / 2, height / 2);
}

void GraphicsScreen::draw_glyph(int row, int column, std::uint8_t ch, int colour) {
    if (row < 1 || row > text_rows || column < 1 || column > text_columns) return;
    const auto& glyph = font8x8()[ch];
    const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx)
            pixels_[(y0 + dy) * width + x0 + dx] =
                static_cast<std::uint8_t>((glyph[dy] & (0x80 >> dx)) ? colour & 3 : 0);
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
namespace {

// BASIC held the end points of lines and boxes to one pixel beyond the screen before drawing.
int hold_x(int x) { return std::clamp(x, -1, GraphicsScreen::width); }
int hold_y(int y) { return std::clamp(y, -1, GraphicsScreen::height); }

}  // namespace

// The pixels of a line as BASIC's LINE stepped them. The walk starts at the upper end point
// (the second one when both lie on one row) and goes down. The axis with the larger distance
// is the major one (y when the distances are equal); every point steps the major axis, and a
// running sum that starts at half the major distance and grows by the minor distance at each
// point steps the minor axis whenever it reaches the major distance.
void GraphicsScreen::trace_line(int x1, int y1, int x2, int y2, int colour) {
    x1 = hold_x(x1), y1 = hold_y(y1), x2 = hold_x(x2), y2 = hold_y(y2);
    if (y2 <= y1) std::swap(x1, x2), std::swap(y1, y2);
    const int dx = std::abs(x2 - x1), dy = y2 - y1;
    const int step_x = x2 >= x1 ? 1 : -1;
    const bool y_major = dy >= dx;
    const int major = y_major ? dy : dx, minor = y_major ? dx : dy;
    int x = x1, y = y1, sum = major / 2;
    for (int point = 0; point <= major; ++point) {
        set_pixel(x, y, colour);
        sum += minor;
        if (sum >= major) {
            sum -= major;
            if (y_major)
                x += step_x;
            else
                ++y;
        }
        if (y_major)
            ++y;
        else
            x += step_x;
    }
}

void GraphicsScreen::line(int x1, int y1, int x2, int y2, int colour) {
    trace_line(x1, y1, x2, y2, colour);
    set_pen(x2, y2);
}

void GraphicsScreen::box(int x1, int y1, int x2, int y2, int colour) {
    trace_line(x1, y2, x2, y2, colour);
    trace_line(x1, y1, x2, y1, colour);
    trace_line(x2, y1, x2, y2, colour);
    trace_line(x1, y1, x1, y2, colour);
    set_pen(x2, y2);
}

void GraphicsScreen::filled_box(int x1, int y1, int x2, int y2, int colour) {
    set_pen(x2, y2);
    const int left = std::max(0, std::min(hold_x(x1), hold_x(x2)));
    const int right = std::min(width - 1, std::max(hold_x(x1), hold_x(x2)));
    const int top = std::max(0, std::min(hold_y(y1), hold_y(y2)));
    const int bottom = std::min(height - 1, std::max(hold_y(y1), hold_y(y2)));
    if (left > right || top > bottom) return;
    forget_text(left, top, right, bottom);
    const auto value = static_cast<std::uint8_t>(colour & 3);
    for (int y = top; y <= bottom; ++y)
        std::fill(pixels_.begin() + y * width + left, pixels_.begin() + y * width + right + 1,
                  value);
}

// A scan-line fill: each seed grows to the whole run of non-border pixels on its row, which
// is painted and marked; the rows above and below are searched along that run for runs not
// yet reached, one new seed for each.
void GraphicsScreen::flood_fill(int x, int y, int paint, int border) {
    set_pen(x, y);
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const auto fill = static_cast<std::uint8_t>(paint & 3),
               edge = static_cast<std::uint8_t>(border & 3);
    if (pixels_[y * width + x] == edge) return;

    std::vector<std::uint8_t> reached(pixels_.size(), 0);
    auto open = [&](int px, int py) {
        const int i = py * width + px;
        return pixels_[i] != edge && !reached[i];
    };
    struct Seed {
        int x, y;
    };
    std::vector<Seed> seeds{{x, y}};
    while (!seeds.empty()) {
        const Seed seed = seeds.back();
        seeds.pop_back();
        if (!open(seed.x, seed.y)) continue;
        int left = seed.x, right = seed.x;
        while (left > 0 && open(left - 1, seed.y)) --left;
        while (right < width - 1 && open(right + 1, seed.y)) ++right;
        const int row = seed.y * width;
        std::fill(pixels_.begin() + row + left, pixels_.begin() + row + right + 1, fill);
        forget_text(left, seed.y, right, seed.y);
        std::fill(reached.begin() + row + left, reached.begin() + row + right + 1, 1);
        for (const int next : {seed.y - 1, seed.y + 1}) {
            if (next < 0 || next >= height) continue;
            for (int px = left; px <= right; ++px) {
                if (!open(px, next)) continue;
                seeds.push_back({px, next});
                while (px < right && open(px + 1, next)) ++px;
            }
        }
    }
}

void GraphicsScreen::place_image(std::span<const std::uint8_t> block, int x, int y,
                                 PlaceMode mode) {
    const auto shape = image_block_shape(block);
    if (!shape || shape->bytes_per_row == 0) return;
    const int rows_held = static_cast<int>((block.size() - 4) / shape->bytes_per_row);
    const int first_row = std::max(0, -y),
              last_row = std::min({shape->height, rows_held, height - y});
    const int first_column = std::max(0, -x), last_column = std::min(shape->width, width - x);
    if (mode == PlaceMode::overwrite && first_row < last_row && first_column < last_column)
        forget_text(x + first_column, y + first_row, x + last_column - 1, y + last_row - 1);
    for (int r = first_row; r < last_row; ++r) {
        const std::uint8_t* source =
            block.data() + 4 + static_cast<std::size_t>(r) * shape->bytes_per_row;
        std::uint8_t* target = pixels_.data() + (y + r) * width + x;
        for (int c = first_column; c < last_column; ++c) {
            const auto value = static_cast<std::uint8_t>((source[c >> 2] >> (6 - 2 * (c & 3))) & 3);
            if (mode == PlaceMode::overwrite)
                target[c] = value;
            else
                target[c] ^= value;
        }
    }
}

}  // namespace pc
