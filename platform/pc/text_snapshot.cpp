#include "platform/pc/text_snapshot.h"

#include "platform/pc/cp437.h"
#include "platform/pc/font8x8.h"

namespace pc {
namespace {

// The character printed in a graphics text cell, while the cell's pixels still show its glyph
// (a box filled or a picture placed over it later removes it).
std::uint8_t graphics_char(const GraphicsScreen& g, int row, int column) {
    const auto& cell = g.text_cell(row, column);
    if (cell.ch == 0) return 0;
    const auto& glyph = font8x8()[cell.ch];
    const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx)
            if (g.pixel(x0 + dx, y0 + dy) != ((glyph[dy] & (0x80 >> dx)) ? cell.colour : 0))
                return 0;
    return cell.ch;
}

std::uint8_t visible_char(const Display& display, int row, int column) {
    if (display.is_graphics()) {
        const std::uint8_t ch = graphics_char(display.graphics(), row, column);
        return ch == 0 ? ' ' : ch;
    }
    return display.text().cell(display.visible_page(), row, column).ch;
}

std::string row_text(const Display& display, int row) {
    std::string bytes;
    for (int column = 1; column <= display.columns(); ++column)
        bytes += static_cast<char>(visible_char(display, row, column));
    return cp437_to_utf8(bytes);
}

char hex_digit(int value) { return "0123456789abcdef"[value & 15]; }

}  // namespace

std::string text_snapshot(const Display& display) {
    std::string out;
    for (int row = 1; row <= TextScreen::rows; ++row) out += row_text(display, row) + "\n";
    return out;
}

std::string colour_snapshot(const Display& display) {
    std::string out;
    for (int row = 1; row <= TextScreen::rows; ++row) {
        std::string fg, bg;
        for (int column = 1; column <= display.columns(); ++column) {
            if (display.is_graphics()) {
                const auto& cell = display.graphics().text_cell(row, column);
                fg += graphics_char(display.graphics(), row, column) == 0 ? '.'
                                                                          : hex_digit(cell.colour);
            } else {
                const Cell& cell = display.text().cell(display.visible_page(), row, column);
                fg += hex_digit(cell.fg);
                bg += hex_digit(cell.bg);
            }
        }
        out += fg + "\n";
        if (!display.is_graphics()) out += bg + "\n";
    }
    return out;
}

std::string screen_row(const Display& display, int row) {
    std::string text = row_text(display, row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace pc
