/*
 * Converts a PixelImage, which holds one byte per pixel, to and from two other forms: rows packed
 * at two bits per pixel behind a size header, and lines of text. picture_file puts a seven-byte
 * header before the result of image_block, and read_picture_file undoes both steps but leaves the
 * palette field empty. parse_art and format_art are the matching pair for text. The functions
 * share no state; input that does not parse ends in a pc::CourseDataError.
 */
#include "tools/course_data/picture_art.h"

#include <algorithm>
#include <sstream>

#include "frame/pictures.h"
#include "platform/pc/errors.h"

namespace course_data {

// Each row starts on a new byte, so the last byte of a row may hold unused zero bits. A width of 5
// gives width_bits 10 and row_bytes (10 + 7) / 8 = 2.
std::vector<std::uint8_t> image_block(const PixelImage& image) {
    const int width_bits = image.width * 2;
    const int row_bytes = (width_bits + 7) / 8;
    std::vector<std::uint8_t> block{static_cast<std::uint8_t>(width_bits & 0xFF),
                                    static_cast<std::uint8_t>(width_bits >> 8),
                                    static_cast<std::uint8_t>(image.height & 0xFF),
                                    static_cast<std::uint8_t>(image.height >> 8)};
    for (int y = 0; y < image.height; ++y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(row_bytes), 0);
        // The leftmost pixel goes in the top two bits: x % 4 of 0, 1, 2, 3 shifts by 6, 4, 2, 0,
        // so pixels 1, 2, 3, 0 pack to 0x6C.
        for (int x = 0; x < image.width; ++x)
            row[x / 4] |= static_cast<std::uint8_t>((image.pixels[y * image.width + x] & 3)
                                                    << (6 - 2 * (x % 4)));
        block.insert(block.end(), row.begin(), row.end());
    }
    return block;
}

std::vector<std::uint8_t> picture_file(const PixelImage& image) {
    const auto block = image_block(image);
    std::vector<std::uint8_t> file(7 + block.size());
    // Marker, then where the data lay when saved (the CGA screen segment; ignored on reading).
    file[0] = 0xFD;
    file[2] = 0xB8;
    // The block length is stored low byte first. A 320x200 picture has 4 + 80 x 200 = 16004 bytes,
    // 0x3E84, stored as 0x84, 0x3E.
    file[5] = static_cast<std::uint8_t>(block.size() & 0xFF);
    file[6] = static_cast<std::uint8_t>(block.size() >> 8);
    std::copy(block.begin(), block.end(), file.begin() + 7);
    if (image.palette) frame::mark_painted_palette(file, *image.palette);
    return file;
}

PixelImage read_picture_file(const std::vector<std::uint8_t>& file, const std::string& origin) {
    // Eleven bytes are the seven of the header and the four of the size fields, so the reads of
    // file[5] to file[10] below stay inside the file.
    if (file.size() < 11 || file[0] != 0xFD)
        throw pc::CourseDataError(
            origin + " is not a memory-image picture file (it must start with byte 0xFD)");
    const std::size_t length = file[5] | (file[6] << 8);
    PixelImage image;
    image.width = (file[7] | (file[8] << 8)) / 2;
    image.height = file[9] | (file[10] << 8);
    const std::size_t row_bytes = (static_cast<std::size_t>(image.width) * 2 + 7) / 8;
    const std::size_t needed = 4 + row_bytes * static_cast<std::size_t>(image.height);
    // Both limits matter: the picture must fit the length the header states, and that length must
    // fit the file. Bytes after the picture are accepted and ignored.
    if (needed > length || 7 + length > file.size())
        throw pc::CourseDataError(origin + ": the picture of " + std::to_string(image.width) + "x" +
                                  std::to_string(image.height) + " pixels needs " +
                                  std::to_string(needed) + " data bytes, but the file holds " +
                                  std::to_string(std::min(length, file.size() - 7)));
    // The check above also bounds this allocation, because the stated length has only 16 bits.
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[y * image.width + x] =
                (file[11 + y * row_bytes + x / 4] >> (6 - 2 * (x % 4))) & 3;
    return image;
}

PixelImage parse_art(const std::string& art, const std::string& origin) {
    PixelImage image;
    std::istringstream in(art);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Files with CR LF line ends would otherwise have a carriage return as an extra pixel in
        // each row.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // The height stays 0 until the first row has been read completely, so only that row sets
        // the width.
        if (image.height == 0) image.width = static_cast<int>(line.size());
        if (static_cast<int>(line.size()) != image.width)
            throw pc::CourseDataError(origin + ", line " + std::to_string(number) +
                                      ": the row has " + std::to_string(line.size()) +
                                      " pixels, the first row " + std::to_string(image.width));
        for (std::size_t x = 0; x < line.size(); ++x) {
            const char c = line[x];
            if (c == '.')
                image.pixels.push_back(0);
            else if (c >= '0' && c <= '3')
                image.pixels.push_back(static_cast<std::uint8_t>(c - '0'));
            else
                throw pc::CourseDataError(origin + ", line " + std::to_string(number) +
                                          ", column " + std::to_string(x + 1) + ": \"" +
                                          std::string(1, c) + "\" is not a pixel; use . 1 2 3");
        }
        ++image.height;
    }
    if (image.height == 0 || image.width == 0)
        throw pc::CourseDataError(origin + " holds no pixel rows");
    if (image.width > 320 || image.height > 200)
        throw pc::CourseDataError(origin + ": a picture of " + std::to_string(image.width) + "x" +
                                  std::to_string(image.height) +
                                  " pixels does not fit the 320x200 screen");
    return image;
}

std::string format_art(const PixelImage& image) {
    std::string out;
    for (int y = 0; y < image.height; ++y) {
        // The mask keeps the index inside the four-character string.
        for (int x = 0; x < image.width; ++x) out += ".123"[image.pixels[y * image.width + x] & 3];
        out += "\n";
    }
    return out;
}

}  // namespace course_data
