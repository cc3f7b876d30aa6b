// Pictures for course authors: memory-image picture files made from text art and back.
//
// Text art: one line per pixel row, one character per pixel: "." or "0" for colour 0, "1",
// "2", "3" for the palette colours. Every row has the same width. Lines starting with "#"
// are comments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace course_data {

struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;           // 0-3, rows top first
    std::optional<int> palette = std::nullopt;  // the palette it was painted in, when known
};

// The image block of a picture: width in bits (2 per pixel), height, packed rows.
std::vector<std::uint8_t> image_block(const PixelImage& image);
// A whole picture file: the seven-byte memory-image header (saying the palette when the
// image knows it), then the block.
std::vector<std::uint8_t> picture_file(const PixelImage& image);
// The image in a picture file; a file that is not a memory-image picture, or whose block is
// cut short, is a pc::CourseDataError naming `origin`.
PixelImage read_picture_file(const std::vector<std::uint8_t>& file, const std::string& origin);

PixelImage parse_art(const std::string& art, const std::string& origin);
std::string format_art(const PixelImage& image);

}  // namespace course_data
