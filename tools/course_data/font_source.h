// The 64-column font for course authors: a readable glyph source and the font file
// "CHAR64.FNT" made from it.
//
// Source: a line "char X" (X one character, written as itself in UTF-8 as for course text)
// or "code N" (N a decimal character code, such as "code 32" for the blank) starts a glyph;
// the lines after it are its pixel rows, one character per pixel: "." for colour 0, "#" for
// colour 3, or "1", "2", "3" for a palette colour. Every row of a glyph has the same width.
// Blank lines and lines starting with "//" are ignored.
//
// File: a memory-image file whose data is a table of 12-byte glyph records, the record of
// code c at byte (c - 32) x 12. Each record is an image block (width in bits, height, pixel
// rows) padded with zeros to 12 bytes, so a glyph 8 rows high is at most 4 pixels wide; the
// font store takes 117 records (codes 32 to 148). Codes between 32 and the last glyph given
// that have no glyph get an empty one (0 x 0 pixels).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/course_data/picture_art.h"

namespace course_data {

constexpr int kFirstGlyphCode = 32;
constexpr int kLastGlyphCode = 148;
constexpr std::size_t kGlyphRecordBytes = 12;

// The glyphs of a source by character code. Errors (a row with another character, rows of
// different widths, a glyph too large for its record, a code outside 32-148 or given twice,
// rows before the first glyph) are pc::CourseDataError naming `origin` and the line.
std::map<int, PixelImage> parse_font_source(const std::string& source, const std::string& origin);
// The source of a set of glyphs ("char X" for printable ASCII, "code N" for the rest).
std::string format_font_source(const std::map<int, PixelImage>& glyphs);

// The data part of the font file (the glyph records from code 32 to the last glyph).
std::vector<std::uint8_t> font_data(const std::map<int, PixelImage>& glyphs);
// The whole font file: the seven-byte memory-image header, then the data.
std::vector<std::uint8_t> font_file(const std::map<int, PixelImage>& glyphs);
// The glyphs of a font file (empty records are left out). A file that is not a memory-image
// file, is cut short, holds more than the font store or a record whose picture does not fit
// in it is a pc::CourseDataError naming `origin`.
std::map<int, PixelImage> read_font_file(const std::vector<std::uint8_t>& file,
                                         const std::string& origin);

}  // namespace course_data
