/*
 * Writes the visible screen out as text, with characters as UTF-8 and colours as hex digits.
 * text_snapshot and screen_row build their rows through append_row_text, which asks visible_char
 * for each cell. On the graphics screen the pixels decide whether a recorded character still
 * counts, and colour_snapshot applies the same graphics_char test, so wherever it writes a dot,
 * text_snapshot has a blank.
 */
#include "platform/pc/text_snapshot.h"

#include <algorithm>
#include <array>

#include "platform/pc/cp437.h"
#include "platform/pc/font8x8.h"

namespace pc {
namespace {

// The character printed in a graphics text cell, while the cell's pixels still show its glyph
// (a box filled or a picture placed over it later removes it).
std::uint8_t graphics_char(const GraphicsScreen& g, int row, int column) {
    const auto& cell = g.text_cell(row, column);
    // A 0 means that no character is recorded here; the same value is returned for one that has
    // been drawn over.
    if (cell.ch == 0) return 0;
    const auto& glyph = font8x8()[cell.ch];
    const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;  // a cell lies wholly on the screen
    for (int dy = 0; dy < 8; ++dy) {
        const std::uint8_t* pixels =
            g.pixels().data() + static_cast<std::size_t>(y0 + dy) * GraphicsScreen::width + x0;
        // Set glyph bits must hold the cell's colour and clear bits must hold 0, so a single
        // changed pixel in either is enough to lose the character.
        for (int dx = 0; dx < 8; ++dx)
            if (pixels[dx] != ((glyph[dy] & (0x80 >> dx)) ? cell.colour : 0)) return 0;
    }
    return cell.ch;
}

std::uint8_t visible_char(const Display& display, int row, int column) {
    if (display.is_graphics()) {
        const std::uint8_t ch = graphics_char(display.graphics(), row, column);
        // The blank holds the column's place, so the characters after it stay aligned.
        return ch == 0 ? ' ' : ch;
    }
    return display.text().cell(display.visible_page(), row, column).ch;
}

// The UTF-8 bytes of every PC character, made once: snapshots convert whole screens often.
struct Utf8Table {
    // Four bytes hold any UTF-8 character, and the fixed size lets append_row_text copy without
    // looking at the length first.
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};
};

const Utf8Table& utf8_table() {
    // The table is filled on the first call, and later calls return the same one.
    static const Utf8Table table = [] {
        Utf8Table t;
        for (int code = 0; code < 256; ++code) {
            std::string utf8;
            append_utf8(utf8, cp437_to_unicode(static_cast<std::uint8_t>(code)));
            std::copy(utf8.begin(), utf8.end(), t.bytes[code].begin());
            t.length[code] = static_cast<std::uint8_t>(utf8.size());
        }
        return t;
    }();
    return table;
}

// Appends the row as UTF-8, trailing blanks kept.
void append_row_text(std::string& out, const Display& display, int row) {
    const Utf8Table& utf8 = utf8_table();
    char line[TextScreen::max_columns * 4];
    char* end = line;
    for (int column = 1; column <= display.columns(); ++column) {
        const std::uint8_t ch = visible_char(display, row, column);
        // Four bytes are copied each time, but end moves on only by the real length, so the next
        // character overwrites the padding. Before column n, end is at most 4 * (n - 1) bytes in,
        // so even the last copy fits in line.
        std::copy_n(utf8.bytes[ch].data(), 4, end);  // the table pads each with zeros
        end += utf8.length[ch];
    }
    out.append(line, end);
}

char hex_digit(int value) { return "0123456789abcdef"[value & 15]; }

}  // namespace

std::string text_snapshot(const Display& display) {
    std::string out;
    // This counts one byte a character; the string grows further when characters need two or
    // three.
    out.reserve(static_cast<std::size_t>(TextScreen::rows) * (display.columns() + 1));
    for (int row = 1; row <= TextScreen::rows; ++row) {
        append_row_text(out, display, row);
        out += '\n';
    }
    return out;
}

std::string colour_snapshot(const Display& display) {
    const int columns = display.columns();
    std::string out;
    out.reserve(static_cast<std::size_t>(TextScreen::rows) * 2 * (columns + 1));
    char fg[TextScreen::max_columns + 1], bg[TextScreen::max_columns + 1];
    // The cells fill indexes 0 to columns - 1, so these newlines stay in place for all rows and
    // end each line that is appended.
    fg[columns] = bg[columns] = '\n';
    for (int row = 1; row <= TextScreen::rows; ++row) {
        if (display.is_graphics()) {
            for (int column = 1; column <= columns; ++column) {
                const auto& cell = display.graphics().text_cell(row, column);
                fg[column - 1] = graphics_char(display.graphics(), row, column) == 0
                                     ? '.'
                                     : hex_digit(cell.colour);
            }
            // Graphics rows give this one line only; bg is left unused for them.
            out.append(fg, columns + 1);
        } else {
            const int page = display.visible_page();
            for (int column = 1; column <= columns; ++column) {
                const Cell& cell = display.text().cell(page, row, column);
                fg[column - 1] = hex_digit(cell.fg);
                bg[column - 1] = hex_digit(cell.bg);
            }
            out.append(fg, columns + 1);
            out.append(bg, columns + 1);
        }
    }
    return out;
}

std::string screen_row(const Display& display, int row) {
    std::string text;
    append_row_text(text, display, row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace pc
