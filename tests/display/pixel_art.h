// Pictures and screen regions as rows of digits 0-3, so that tests show pixels as they lie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/graphics_screen.h"

namespace display_test {

using Rows = std::vector<std::string>;

// An image block (width in bits, height, packed rows) of the pixels drawn as digits.
std::vector<std::uint8_t> image_block(const Rows& rows);
// A memory-image file: marker 0xFD, saved segment and offset, data length, then the data.
std::vector<std::uint8_t> memory_image_file(const std::vector<std::uint8_t>& data);

// The pixels of the rectangle with top-left (x, y), `width` by `height`, as digits.
Rows screen_rows(const pc::GraphicsScreen& screen, int x, int y, int width, int height);
// Paints the rows' digits onto the screen from (x, y).
void paint_rows(pc::GraphicsScreen& screen, int x, int y, const Rows& rows);

// The points of every pixel of the given colour, in reading order ("(x,y)" joined by spaces).
std::string pixels_of_colour(const pc::GraphicsScreen& screen, int colour);

}  // namespace display_test
