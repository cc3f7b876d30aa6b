/*
 * Draws the visible screen into an RGB image. Text mode paints 8 by 8 pixels for each cell that
 * for_each_text_cell visits, while graphics mode maps each stored pixel to one image pixel. Both
 * get their RGB values from pc_colour_rgb, graphics values passing through graphics_pixel_colour
 * first.
 */
#include "platform/pc/render.h"

namespace pc {

std::uint32_t pc_colour_rgb(int colour) {
    static constexpr std::uint32_t palette[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    // The mask keeps the index inside the table for any number, so 16 wraps to 0.
    return palette[colour & 15];
}

int graphics_pixel_colour(int value, int background, int palette) {
    static constexpr int colours[2][3] = {{2, 4, 6},
                                          {3, 5, 7}};  // green, red, brown / cyan, magenta, white
    value &= 3;
    // Value 0 shows the background, and 1 to 3 index the palette's row from 0: value 2 in palette
    // 1 is colours[1][1], which is 5.
    return value == 0 ? (background & 15) : colours[palette & 1][value - 1];
}

namespace {

Image render_text(const Display& display, bool draw_cursor) {
    const int columns = display.columns();
    Image image{columns * 8, 200,
                std::vector<std::uint32_t>(static_cast<std::size_t>(columns) * 8 * 200)};
    for_each_text_cell(
        display, draw_cursor,
        [&](int row, int column, const Cell& cell, const std::uint8_t* lines) {
            const std::uint32_t fg = pc_colour_rgb(cell.fg), bg = pc_colour_rgb(cell.bg);
            for (int y = 0; y < 8; ++y) {
                std::uint32_t* out = image.pixels.data() +
                                     static_cast<std::size_t>((row - 1) * 8 + y) * image.width +
                                     (column - 1) * 8;
                for (int x = 0; x < 8; ++x) out[x] = ((lines[y] >> (7 - x)) & 1) ? fg : bg;
            }
        });
    return image;
}

Image render_graphics(const Display& display) {
    const GraphicsScreen& screen = display.graphics();
    Image image{GraphicsScreen::width, GraphicsScreen::height,
                std::vector<std::uint32_t>(GraphicsScreen::width * GraphicsScreen::height)};
    std::uint32_t rgb[4];
    // The four possible colours are worked out once, which leaves a plain lookup for each pixel.
    for (int v = 0; v < 4; ++v)
        rgb[v] = pc_colour_rgb(graphics_pixel_colour(v, screen.background(), screen.palette()));
    const auto& pixels = screen.pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) image.pixels[i] = rgb[pixels[i] & 3];
    return image;
}

}  // namespace

Image render_display(const Display& display, bool draw_cursor) {
    return display.is_graphics() ? render_graphics(display) : render_text(display, draw_cursor);
}

}  // namespace pc
