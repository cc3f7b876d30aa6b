// The PC's 320x200 four-colour graphics screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pc {

class Display;

enum class PlaceMode { overwrite, exclusive_or };

// The shape of an image block: a 2-byte width in bits (two bits a pixel), a 2-byte height in
// rows (both little-endian), then the rows, each starting on a byte boundary.
struct ImageBlockShape {
    int width = 0;          // pixels: the width in bits divided by 2
    int height = 0;         // rows
    int bytes_per_row = 0;  // (width in bits + 7) / 8
    std::size_t bytes() const { return 4 + static_cast<std::size_t>(height) * bytes_per_row; }
};
// The shape that the block's header gives, or nullopt when the block is shorter than its header.
std::optional<ImageBlockShape> image_block_shape(std::span<const std::uint8_t> block);

// One 8x8 cell of text printed on the graphics screen: what was printed there and in which
// colour. Front ends that show characters rather than pixels use it (a cell counts as text
// only while its pixels still show that glyph). Drawing that puts pixels into a cell (a pixel,
// line, box, fill or a picture placed by overwriting) forgets the cell's text, blanks included,
// even where the pixels it puts there are the ones already shown: a box filled in colour 0
// erases the blanks between words as well as the words. Placing by exclusive-or keeps it, as
// placing the same block again gives the cell back.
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
    std::uint8_t pixel(int x, int y) const;    // 0 outside the screen
    void set_pixel(int x, int y, int colour);  // forgets the text of the pixel's cell
    // Every pixel 0, text cells forgotten, the pen back at the centre (160, 100).
    void clear();

    // The pen: the point where the last line, box, fill or drawing string ended (BASIC's
    // last point referenced). Lines and boxes leave it at the point given second, a fill at
    // its seed; placing images and printing text do not move it.
    int pen_x() const { return pen_x_; }
    int pen_y() const { return pen_y_; }
    void set_pen(int x, int y) { pen_x_ = x, pen_y_ = y; }
    // The colour of drawing strings, kept from one string to the next (3 until set).
    int draw_colour() const { return draw_colour_; }
    void set_draw_colour(int colour) { draw_colour_ = colour & 3; }

    // Colour settings: background 0-15 for pixel value 0; palette 0 (green, red, brown) or 1
    // (cyan, magenta, white) for values 1-3 (an even number selects 0, an odd one 1).
    int background() const { return background_; }
    void set_background(int colour) { background_ = colour & 15; }
    int palette() const { return palette_; }
    void set_palette(int number) { palette_ = number & 1; }

    // Drawing, as BASIC's LINE, LINE ...,B, LINE ...,BF and PAINT drew it. End points are
    // first held to one pixel beyond the screen (as BASIC did, which changes the slope of a
    // line that runs far off the screen); pixels off the screen are not drawn.
    void line(int x1, int y1, int x2, int y2, int colour);
    void box(int x1, int y1, int x2, int y2, int colour);
    void filled_box(int x1, int y1, int x2, int y2, int colour);
    // Four-connected fill from the seed: every pixel reachable through horizontal and vertical
    // neighbours without crossing a pixel of the border colour is painted. A seed on the
    // border colour or off the screen paints nothing.
    void flood_fill(int x, int y, int paint, int border);

    // Places an image block with its top-left pixel at (x, y), clipped at the screen edges.
    // Overwrite replaces the whole rectangle, colour 0 included; exclusive-or combines, so
    // placing the same block twice restores the screen. Rows that the block's bytes do not
    // hold in full are not drawn.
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
    friend void save_display(const Display& display, std::vector<std::uint8_t>& out);
    friend void load_display(Display& display, std::span<const std::uint8_t> bytes);
    void trace_line(int x1, int y1, int x2, int y2, int colour);
    // Forgets the text of every cell that the pixel rectangle (on the screen) reaches into.
    void forget_text(int left, int top, int right, int bottom);

    std::array<std::uint8_t, width * height> pixels_{};
    std::array<std::array<GraphicsTextCell, text_columns>, text_rows> text_cells_{};
    int background_ = 0;
    int palette_ = 1;
    int pen_x_ = width / 2, pen_y_ = height / 2;
    int draw_colour_ = 3;
};

}  // namespace pc
