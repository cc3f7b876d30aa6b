// The 64-column font: narrow glyphs on a grid of 5-pixel columns and 8-pixel rows, each glyph
// a small image block placed by exclusive-or, read from "CHAR64.FNT" on the program drive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "frame/lesson.h"

namespace frame {

// The font store: the data of the font file, a table of 12-byte glyph records (each a whole
// image block) for the character codes from 32 on.
class SmallFont {
  public:
    static constexpr std::size_t store_bytes = 1406;  // room for 117 glyphs, codes 32 to 148
    static constexpr std::size_t record_bytes = 12;
    static constexpr int first_code = 32;

    // Takes the data part of a font file; `name` is for messages. Data longer than the store,
    // or a glyph record whose picture does not fit in its 12 bytes, is a pc::CourseDataError.
    SmallFont(std::span<const std::uint8_t> data, const std::string& name);

    // How many whole glyph records the file held.
    int glyph_count() const { return static_cast<int>(loaded_ / record_bytes); }
    // The glyph record of a character code; empty when the font has no glyph for it.
    std::span<const std::uint8_t> glyph(std::uint8_t code) const;

  private:
    std::array<std::uint8_t, store_bytes> store_{};
    std::size_t loaded_ = 0;
};

// The name of the font file: `program_drive`, ":" and "CHAR64.FNT" (just "CHAR64.FNT" when no
// program drive is set).
std::string font_file_name(const CourseState& state);

// Reads the font file from the program drive. A missing file, or one that is not a
// memory-image file, is too short for its header or too long for the store, is a
// pc::CourseDataError naming it.
SmallFont load_font(Lesson& lesson);

// Draws the text from grid cell (column, row): column k (from 0) starts at x = 5k, row r
// (from 1) at y = 8(r - 1); the characters of ",gjpqy;" sit one pixel lower. Each glyph is
// placed by exclusive-or, so drawing the same text twice removes it. The text does not wrap:
// glyphs past column 63 fall off the right edge. A character the font has no glyph for
// (codes below 32 or past the last record) draws nothing but takes its column.
void draw_small_text(Lesson& lesson, const SmallFont& font, std::string_view text, int column,
                     int row);

}  // namespace frame
