// The PC's 320x200 four-colour graphics screen.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pc {

enum class PlaceMode { overwrite, exclusive_or };

// One 8x8 cell of text printed on the graphics screen: what was printed there and in which
// colour. Front ends that show characters rather than pixels use it (a cell counts as text
// only while its pixels still show that glyph).
struct GraphicsTextCell {
    std::uint8_t ch = 0;      // 0: no text printed in this cell since the last clear
    std::uint8_t colour = 0;  // 1-3
};

// Screen memory of the graphics mode: 320x200 pixels of two bits each, plus the colour
// settings that decide how the pixel values show. Coordinates outside the screen are clipped;
// only the low two bits of a drawing colour count.
class GraphicsScreen {
public:
    static constexpr int width = 320;
    static constexpr int height = 200;
    static constexpr int text_rows = 25;
    static constexpr int text_columns = 40;

    // Pixels.
    std::uint8_t pixel(int x, int y) const;  // 0 outside the screen
    void set_pixel(int x, int y, int colour);
    void clear();  // every pixel 0, text cells forgotten

    // Colour settings: background 0-15 for pixel value 0; palette 0 (green, red, brown) or 1
    // (cyan, magenta, white) for values 1-3 (an even number selects 0, an odd one 1).
    int background() const { return background_; }
    void set_background(int colour) { background_ = colour & 15; }
    int palette() const { return palette_; }
    void set_palette(int number) { palette_ = number & 1; }

    // Drawing, as BASIC's LINE, LINE ...,B, LINE ...,BF and PAINT drew it.
    void line(int x1, int y1, int x2, int y2, int colour);
    void box(int x1, int y1, int x2, int y2, int colour);
    void filled_box(int x1, int y1, int x2, int y2, int colour);
    // Four-connected fill from the seed, spreading over every pixel not of the border colour
    // and painting it; a seed on the border colour paints nothing.
    void flood_fill(int x, int y, int paint, int border);

    // Places an image block (width in bits, height, packed rows) with its top-left at (x, y).
    void place_image(std::span<const std::uint8_t> block, int x, int y, PlaceMode mode);

    // Draws PC character `ch` into text cell (row, column), counted from 1: glyph pixels in
    // `colour`, the rest of the cell colour 0.
    void draw_glyph(int row, int column, std::uint8_t ch, int colour);
    // Moves text rows first+1..last up one cell row and blanks row `last`.
    void scroll_text_rows(int first, int last);
    const GraphicsTextCell& text_cell(int row, int column) const {
        return text_cells_[row - 1][column - 1];
    }

    const std::array<std::uint8_t, width * height>& pixels() const { return pixels_; }

private:
    std::array<std::uint8_t, width * height> pixels_{};
    std::array<std::array<GraphicsTextCell, text_columns>, text_rows> text_cells_{};
    int background_ = 0;
    int palette_ = 1;
};

}  // namespace pc
