/*
 * Builds the files that the graphics lesson programs load and reads back what they drew. Text art
 * is packed into an image block, which is wrapped in a seven-byte header and written below PICS on
 * the temporary course disk. The text helpers go through the text and colour snapshots of the
 * display, while the area check reads single pixels. Rows and columns of text count from 1, pixels
 * from 0.
 */
#include "tests/graphics/graphics_fixture.h"

#include <algorithm>

#include "platform/pc/text_snapshot.h"

namespace graphics_test {

Art solid(int width, int height, char colour) { return Art(height, std::string(width, colour)); }

// The width comes from the first row, so all rows must be at least that long. Empty art gives a
// bare header of zeros plus the padding.
std::vector<std::uint8_t> image_block(const Art& art, std::size_t padding) {
    const int width = art.empty() ? 0 : static_cast<int>(art[0].size());
    const int height = static_cast<int>(art.size());
    const int bits = 2 * width;
    std::vector<std::uint8_t> block{
        static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8),
        static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8)};
    for (const std::string& row : art) {
        // Rows are rounded up to whole bytes: 5 pixels are 10 bits and take 2 bytes.
        std::vector<std::uint8_t> bytes((bits + 7) / 8, 0);
        for (int x = 0; x < width; ++x) {
            const int value = row[x] == '.' ? 0 : row[x] - '0';
            // The leftmost pixel sits in the top two bits. Pixel x = 5 with value 3 goes into byte
            // 1, shifted by 4, as 0x30.
            bytes[x / 4] |= static_cast<std::uint8_t>(value << (6 - 2 * (x % 4)));
        }
        block.insert(block.end(), bytes.begin(), bytes.end());
    }
    block.insert(block.end(), padding, 0);
    return block;
}

std::vector<std::uint8_t> picture_file(const Art& art, std::size_t padding) {
    const std::vector<std::uint8_t> data = image_block(art, padding);
    std::vector<std::uint8_t> file(7 + data.size(), 0);
    file[0] = 0xFD;  // bytes 1-4: where the data lay when it was saved, ignored
    // The length field has 16 bits, so the block with its padding must stay below 65536 bytes.
    file[5] = static_cast<std::uint8_t>(data.size() & 0xFF);
    file[6] = static_cast<std::uint8_t>(data.size() >> 8);
    std::copy(data.begin(), data.end(), file.begin() + 7);
    return file;
}

std::vector<std::uint8_t> block_font() {
    std::vector<std::uint8_t> data;
    for (int code = 32; code < 128; ++code) {
        // Each glyph is a block of 12 bytes, 4 of header and 8 rows of one byte, so 96 glyphs make
        // 1152. Code 32 gets colour 3, code 33 colour 1.
        const std::vector<std::uint8_t> glyph =
            image_block(solid(4, 8, static_cast<char>('1' + code % 3)));
        data.insert(data.end(), glyph.begin(), glyph.end());
    }
    std::vector<std::uint8_t> file(7 + data.size(), 0);
    file[0] = 0xFD;
    file[5] = static_cast<std::uint8_t>(data.size() & 0xFF);
    file[6] = static_cast<std::uint8_t>(data.size() >> 8);
    std::copy(data.begin(), data.end(), file.begin() + 7);
    return file;
}

GraphicsFixture::GraphicsFixture() {
    machine.disk.set_default_directory(disk_dir.path());
    machine.disk.map_drive('B', disk_dir.path());
    state.file_prefix = "B:\\PICS\\";
    // The placeholder puts PICS on the disk even when a test writes no picture.
    disk_dir.write("PICS/.keep", "");
}

void GraphicsFixture::picture(const std::string& name, const Art& art, std::size_t padding) {
    disk_dir.write("PICS/" + name, picture_file(art, padding));
}

// Stops at the first pixel that differs. A rectangle with swapped corners has no pixels and counts
// as true.
bool GraphicsFixture::area_is(int x1, int y1, int x2, int y2, int colour) const {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (pixel(x, y) != colour) return false;
    return true;
}

namespace {

// Line `row` (from 1) of a snapshot.
std::string snapshot_line(const std::string& snapshot, int row) {
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) start = snapshot.find('\n', start) + 1;
    // On a last line without a newline the count becomes huge and substr cuts it at the end of the
    // string.
    return snapshot.substr(start, snapshot.find('\n', start) - start);
}

// The UTF-8 characters of a line, one string per screen cell.
std::vector<std::string> utf8_cells(const std::string& line) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        // The lead byte tells the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
        // otherwise four. Without this split, a character such as "Ç" would shift every later
        // column.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.push_back(line.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace

std::string GraphicsFixture::cell(int row, int column) const {
    return utf8_cells(snapshot_line(pc::text_snapshot(machine.display), row)).at(column - 1);
}

int GraphicsFixture::cell_colour(int row, int column) const {
    // The colour snapshot has one byte per cell, so the column indexes it directly. A column
    // outside the line throws.
    const char c = snapshot_line(pc::colour_snapshot(machine.display), row).at(column - 1);
    return c == '.' ? -1 : c - '0';
}

std::string GraphicsFixture::cells(int row, int column, int count) const {
    const auto all = utf8_cells(snapshot_line(pc::text_snapshot(machine.display), row));
    std::string out;
    // Unlike the single-cell readers, this one stops quietly at the end of the row and may return
    // fewer cells than asked.
    for (int c = column; c < column + count && c <= static_cast<int>(all.size()); ++c)
        out += all[c - 1];
    return out;
}

}  // namespace graphics_test
