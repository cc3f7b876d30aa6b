#include "platform/pc/display.h"

#include <algorithm>

namespace pc {

Display::Display() { text_.clear_all(); }

void Display::set_mode(ScreenMode mode, bool colour_signal) {
    colour_signal_ = colour_signal;
    if (mode != mode_) {
        mode_ = mode;
        text_.clear_all();
        graphics_.clear();
        active_page_ = visible_page_ = 0;
        row_ = column_ = 1;
        wrap_pending_ = false;
    }
    touch();
}

void Display::set_pages(int active, int visible) {
    active_page_ = std::clamp(active, 0, TextScreen::page_count - 1);
    visible_page_ = std::clamp(visible, 0, TextScreen::page_count - 1);
    touch();
}

void Display::locate(int row, int column) {
    row_ = std::clamp(row, 1, TextScreen::rows);
    column_ = std::clamp(column, 1, columns());
    wrap_pending_ = false;
    touch();
}

void Display::set_cursor_shape(int first_line, int last_line) {
    cursor_first_ = std::clamp(first_line, 0, 31);
    cursor_last_ = std::clamp(last_line, 0, 31);
    touch();
}

void Display::advance_row() {
    column_ = 1;
    wrap_pending_ = false;
    if (row_ >= 24) {
        if (is_graphics())
            graphics_.scroll_text_rows(1, 24);
        else
            text_.scroll_up(active_page_, 1, 24, fg_, bg_);
        row_ = 24;
    } else {
        ++row_;
    }
}

void Display::put_char(std::uint8_t ch) {
    // On the bottom row text that reaches past the edge keeps writing into the last column,
    // as the PC's BASIC did; elsewhere it goes on at the next row.
    if (wrap_pending_ && row_ != TextScreen::rows) advance_row();
    if (is_graphics())
        graphics_.draw_glyph(row_, column_, ch, graphics_text_colour_);
    else
        text_.cell(active_page_, row_, column_) = Cell{ch, fg_, bg_};
    // A character in the last column leaves the cursor there; only a further character
    // moves on to the next row (so text that ends at the edge never scrolls the screen).
    if (column_ == columns())
        wrap_pending_ = true;
    else
        ++column_;
}

void Display::print(std::string_view text) {
    for (char c : text) put_char(static_cast<std::uint8_t>(c));
    touch();
}

void Display::new_line() {
    advance_row();
    touch();
}

void Display::clear() {
    if (is_graphics())
        graphics_.clear();
    else
        text_.clear_page(active_page_, fg_, bg_);
    row_ = column_ = 1;
    wrap_pending_ = false;
    touch();
}

void Display::poke(int address, int value) {
    if (address == kGraphicsTextColourAddress) graphics_text_colour_ = value & 3;
    memory_[address] = static_cast<std::uint8_t>(value);
    touch();
}

int Display::peek(int address) const {
    if (address == kGraphicsTextColourAddress) return graphics_text_colour_;
    auto it = memory_.find(address);
    return it == memory_.end() ? 0 : it->second;
}

}  // namespace pc
