// The display as the PC's monitor showed it: an RGB image of the visible screen, drawn with
// the PC's 8x8 font and colours. PNG snapshots, the window and the terminal's graphics view
// all show this one image.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/display.h"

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

// 80-column text: 640x200; 40-column text and the graphics screen: 320x200. The cursor is
// drawn when it is visible (its scan lines in the cell's foreground colour).
Image render_display(const Display& display, bool draw_cursor = true);

}  // namespace pc
