/*
 * Converts between rows of digits and the forms the display code works with: packed image blocks,
 * memory-image files and pixels on a screen. A test can build a block with image_block, wrap it
 * with memory_image_file to get a loadable file, and read the drawn result back with screen_rows
 * to compare it with digits again. The functions keep no state between calls.
 */
#include "tests/display/pixel_art.h"

#include <algorithm>

namespace display_test {

std::vector<std::uint8_t> image_block(const Rows& rows) {
    const int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    // The first row sets the width, so no row may be shorter. Rounding up gives five pixels, 10
    // bits, two bytes a row.
    const int width_bits = 2 * width, bytes_per_row = (width_bits + 7) / 8;
    const int height = static_cast<int>(rows.size());
    std::vector<std::uint8_t> block{
        static_cast<std::uint8_t>(width_bits & 0xFF), static_cast<std::uint8_t>(width_bits >> 8),
        static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8)};
    for (const auto& row : rows) {
        std::vector<std::uint8_t> bytes(bytes_per_row, 0);
        // Four pixels share a byte, leftmost in the top bits: column 5 goes into byte 1, shifted
        // left by 4.
        for (int c = 0; c < width; ++c)
            bytes[c / 4] |= static_cast<std::uint8_t>((row[c] - '0') << (6 - 2 * (c % 4)));
        block.insert(block.end(), bytes.begin(), bytes.end());
    }
    return block;
}

std::vector<std::uint8_t> memory_image_file(const std::vector<std::uint8_t>& data) {
    // Bytes not set below stay zero. The length field has 16 bits, so the data must be under 65536
    // bytes.
    std::vector<std::uint8_t> file(7 + data.size());
    file[0] = 0xFD;
    file[2] = 0xB8;  // a saved segment, which reading ignores
    file[5] = static_cast<std::uint8_t>(data.size() & 0xFF);
    file[6] = static_cast<std::uint8_t>(data.size() >> 8);
    std::copy(data.begin(), data.end(), file.begin() + 7);
    return file;
}

Rows screen_rows(const pc::GraphicsScreen& screen, int x, int y, int width, int height) {
    Rows rows;
    for (int r = 0; r < height; ++r) {
        std::string row;
        for (int c = 0; c < width; ++c) row += static_cast<char>('0' + screen.pixel(x + c, y + r));
        rows.push_back(row);
    }
    return rows;
}

void paint_rows(pc::GraphicsScreen& screen, int x, int y, const Rows& rows) {
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
            screen.set_pixel(x + c, y + r, rows[r][c] - '0');
}

std::string pixels_of_colour(const pc::GraphicsScreen& screen, int colour) {
    std::string points;
    for (int y = 0; y < pc::GraphicsScreen::height; ++y)
        for (int x = 0; x < pc::GraphicsScreen::width; ++x)
            if (screen.pixel(x, y) == colour)
                points += (points.empty() ? "" : " ") +
                          ("(" + std::to_string(x) + "," + std::to_string(y) + ")");
    return points;
}

}  // namespace display_test
