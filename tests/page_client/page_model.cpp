/*
 * Decodes the server's binary messages into a picture of the page's state, then draws that state
 * as an RGB image or writes it out as text. Applying a message walks its records in order; each
 * either overwrites drawing state (font, palette, cells, pixels, cursor, text rows) or adds to the
 * lists and counters that tests read. Drawing and text output only read this state, so they show
 * whatever has arrived so far. A hello record must come first for them to be meaningful, as it
 * brings the font, colours and character table.
 */
#include "tests/page_client/page_model.h"

#include <bit>
#include <cstring>

#include "platform/pc/cp437.h"
#include "server/protocol.h"

namespace test_support {
namespace {

// Joins four bytes with the lowest first, so 00 00 80 3F gives 0x3F800000, which is 1.0f. Each
// byte goes through uint8_t because a negative char would otherwise set all the higher bits.
float f32(std::string_view bytes) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
    return std::bit_cast<float>(bits);
}

}  // namespace

// Stops at the first bad record, but the records before it stay applied. A later success does not
// clear an older problem text.
bool PageModel::apply(std::string_view message) {
    using server::wire::Record;
    const auto records = server::wire::parse_records(message);
    if (!records) {
        problem = "malformed message";
        return false;
    }
    for (const auto& record : *records) {
        const std::string_view p = record.payload;
        auto u8 = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(p[i])); };
        switch (static_cast<Record>(record.type)) {
            case Record::hello:
                // The comma expression stores the problem text and then returns false. With the
                // size fixed at 2609 bytes, the offsets below stay in range: font from 1, palette
                // from 2049, character table from 2097.
                if (p.size() != 1 + 2048 + 48 + 512) return problem = "hello size", false;
                std::memcpy(font_.data(), p.data() + 1, 2048);
                for (int c = 0; c < 16; ++c)
                    rgb_[c] = static_cast<std::uint32_t>(u8(2049 + 3 * c) << 16 |
                                                         u8(2050 + 3 * c) << 8 | u8(2051 + 3 * c));
                // Two bytes for each character code, low byte first.
                for (int c = 0; c < 256; ++c)
                    unicode_[c] = static_cast<char32_t>(u8(2097 + 2 * c) | u8(2098 + 2 * c) << 8);
                has_hello = true;
                break;
            case Record::mode:
                mode = u8(0);
                border = u8(1);
                // A mode change blanks all three pictures, whichever mode follows; the font,
                // palette and cursor are kept. The text rows are emptied one by one so that the
                // vector keeps its 25 entries.
                std::fill(cells_.begin(), cells_.end(), 0);
                std::fill(graphics_.begin(), graphics_.end(), 0);
                for (auto& row : text_rows_) row.clear();
                break;
            case Record::colours:
                for (int i = 0; i < 4; ++i) colours_[i] = u8(i);
                break;
            case Record::text_cells: {
                const int row = u8(0), column = u8(1), count = u8(2);
                // Column 79 with a count of 2 ends at column 80 and passes; a count of 3 is
                // refused, as it would run into the next row.
                if (p.size() != 3u + 2u * count || row < 1 || row > 25 || column < 1 ||
                    column + count - 1 > 80)
                    return problem = "text cells out of place", false;
                for (int i = 0; i < count; ++i) {
                    // Rows are 80 cells apart even in 40-column mode, with two bytes a cell: row
                    // 2, column 3 starts at byte 164.
                    const std::size_t at = ((row - 1) * 80 + column - 1 + i) * 2;
                    cells_[at] = static_cast<std::uint8_t>(u8(3 + 2 * i));
                    cells_[at + 1] = static_cast<std::uint8_t>(u8(4 + 2 * i));
                }
                break;
            }
            case Record::cursor:
                cursor_ = {u8(0) != 0, u8(1), u8(2), u8(3), u8(4)};
                break;
            case Record::graphics_area: {
                const int x4 = u8(0), y0 = u8(1), w4 = u8(2), h = u8(3), coding = u8(4);
                std::string data(p.substr(5));
                if (coding == 1) {
                    auto unpacked =
                        server::wire::unpack_runs(data, static_cast<std::size_t>(w4) * h);
                    if (!unpacked) return problem = "bad runs", false;
                    data = *unpacked;
                }
                // Tested after unpacking, so packed and plain data meet the same limits before a
                // pixel is written. Horizontal units are four pixels wide, so 80 of them span 320.
                if (data.size() != static_cast<std::size_t>(w4) * h || x4 + w4 > 80 || y0 + h > 200)
                    return problem = "graphics area out of place", false;
                for (int y = 0; y < h; ++y)
                    for (int bx = 0; bx < w4; ++bx) {
                        const auto byte = static_cast<std::uint8_t>(data[y * w4 + bx]);
                        // The top two bits are the leftmost pixel: 0x1B gives 0, 1, 2, 3.
                        for (int k = 0; k < 4; ++k)
                            graphics_[(y0 + y) * 320 + (x4 + bx) * 4 + k] =
                                static_cast<std::uint8_t>((byte >> (6 - 2 * k)) & 3);
                    }
                break;
            }
            case Record::text_row:
                if (p.empty() || u8(0) < 1 || u8(0) > 25) return problem = "text row", false;
                text_rows_[u8(0) - 1] = std::string(p.substr(1));
                break;
            case Record::tone:
                tones.emplace_back(f32(p.substr(0, 4)), f32(p.substr(4, 4)));
                break;
            case Record::bell:
                ++bells;
                break;
            case Record::printout:
                printouts.emplace_back(p.substr(0, 32));
                break;
            case Record::ended:
                ended.emplace_back(p);
                break;
            case Record::waiting:
                ++waits;
                break;
            case Record::watched: {
                // Each record replaces the whole list, and an empty payload leaves it empty. A
                // name without its line end fails after the names before it were added, and the
                // record is then not counted.
                watchers.clear();
                std::string_view names = p;
                while (!names.empty()) {
                    const auto end = names.find('\n');
                    if (end == std::string_view::npos)
                        return problem = "watched: no line end", false;
                    watchers.emplace_back(names.substr(0, end));
                    names.remove_prefix(end + 1);
                }
                ++watched_records;
                break;
            }
            // Unknown record types are skipped and the rest of the message still applies.
            default:
                break;
        }
    }
    return true;
}

pc::Image PageModel::image() const {
    if (mode == 2) {
        pc::Image image{320, 200, std::vector<std::uint32_t>(320 * 200)};
        // A pixel value from 0 to 3 picks one of the four current colours, and the mask keeps that
        // within the 16 palette entries.
        for (int i = 0; i < 320 * 200; ++i) image.pixels[i] = rgb_[colours_[graphics_[i]] & 15];
        return image;
    }
    const int columns = mode == 0 ? 80 : 40;
    pc::Image image{columns * 8, 200, std::vector<std::uint32_t>(columns * 8 * 200)};
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= columns; ++column) {
            const std::size_t at = ((row - 1) * 80 + column - 1) * 2;
            const int ch = cells_[at], attr = cells_[at + 1];
            const bool here = cursor_.shown && cursor_.row == row && cursor_.column == column;
            for (int y = 0; y < 8; ++y) {
                // Both cursor lines are included, so 6 to 7 fills the bottom two of the eight.
                const bool line = here && y >= cursor_.first && y <= cursor_.last;
                for (int x = 0; x < 8; ++x) {
                    // Bit 7 of a font byte is the leftmost pixel. Attribute 0x1E draws set pixels
                    // and the cursor in colour 14, the others in colour 1.
                    const bool on = line || ((font_[ch * 8 + y] >> (7 - x)) & 1);
                    image.pixels[((row - 1) * 8 + y) * image.width + (column - 1) * 8 + x] =
                        rgb_[on ? attr & 15 : (attr >> 4) & 15];
                }
            }
        }
    return image;
}

std::string PageModel::text() const {
    std::string out;
    const int columns = mode == 0 ? 80 : 40;
    for (int row = 1; row <= 25; ++row) {
        std::string line;
        if (mode == 2) {
            line = text_rows_[row - 1];
            // Pad to the row's width in characters, as the page does.
            std::size_t characters = 0;
            // Counts UTF-8 characters by leaving out continuation bytes (10xxxxxx).
            for (char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            // The min stops the unsigned subtraction from wrapping when a row is longer than 40
            // characters; such a row is kept whole.
            line.append(columns - std::min<std::size_t>(columns, characters), ' ');
        } else {
            for (int column = 1; column <= columns; ++column)
                pc::append_utf8(line, unicode_[cells_[((row - 1) * 80 + column - 1) * 2]]);
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace test_support
