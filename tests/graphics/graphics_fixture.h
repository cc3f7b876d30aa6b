// A lesson fixture for the graphics lesson programs: a course disk in a temporary directory
// with picture files drawn as text art, and helpers to read pixels and text cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/lesson_fixture.h"

namespace graphics_test {

// Text art of a picture: one string per pixel row, one character per pixel ('.' is colour 0,
// '1' '2' '3' the others).
using Art = std::vector<std::string>;

// A rectangle of one colour.
Art solid(int width, int height, char colour);

// The image block of the art: width in bits and height (little-endian), then the packed rows,
// followed by `padding` further bytes of storage.
std::vector<std::uint8_t> image_block(const Art& art, std::size_t padding = 0);
// A memory-image file holding that block: 0xFD, four ignored bytes, the data length, the data.
std::vector<std::uint8_t> picture_file(const Art& art, std::size_t padding = 0);

// A memory-image font file of 4x8 blocks, one for every code from 32 to 127, in colour
// (code % 3) + 1.
std::vector<std::uint8_t> block_font();

struct GraphicsFixture : test_support::LessonFixture {
    test_support::TempDir disk_dir;

    // The course disk is the temporary directory; pictures are found through the prefix
    // "B:\PICS\" on drive B.
    GraphicsFixture();

    // Writes a picture file below the prefix directory.
    void picture(const std::string& name, const Art& art, std::size_t padding = 0);
    // Counting steps of 1 ms, so that clock_ms() counts the steps of every pause.
    void count_steps() { machine.set_step_ms(1); }

    int pixel(int x, int y) const { return machine.display.graphics().pixel(x, y); }
    // True when every pixel of the rectangle (inclusive corners) has this colour.
    bool area_is(int x1, int y1, int x2, int y2, int colour) const;
    // What a text cell shows, as the text snapshot gives it (UTF-8; a blank where no text
    // shows), and the colour of its text (-1 where no text shows).
    std::string cell(int row, int column) const;
    int cell_colour(int row, int column) const;
    // What a row shows from `column` for `count` cells.
    std::string cells(int row, int column, int count) const;
    int text_colour() const { return machine.display.graphics_text_colour(); }
};

}  // namespace graphics_test
