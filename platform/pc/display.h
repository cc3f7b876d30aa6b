// The PC display: the screen mode in force, the text and graphics screen memories, the
// cursor and the colours that text is written in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "platform/pc/graphics_screen.h"
#include "platform/pc/text_screen.h"

namespace pc {

enum class ScreenMode { text80, text40, graphics };

// The byte of display memory that holds the colour of text printed on the graphics screen
// (BASIC's graphics text attribute). Writing a colour there changes that colour.
constexpr int kGraphicsTextColourAddress = 0x4E;

class Display;
// The display as bytes and back (platform/pc/display_image.h).
std::vector<std::uint8_t> save_display(const Display& display);
// The same into OUT, whose storage is used again (a save at every step needs no new buffer).
void save_display(const Display& display, std::vector<std::uint8_t>& out);
void load_display(Display& display, std::span<const std::uint8_t> bytes);

class Display {
  public:
    Display();

    // Screen mode. Switching to a different mode clears screen memory, as the PC's mode set
    // did; switching to the mode in force keeps the content. The colour signal is set either way.
    void set_mode(ScreenMode mode, bool colour_signal);
    ScreenMode mode() const { return mode_; }
    bool colour_signal() const { return colour_signal_; }
    bool is_graphics() const { return mode_ == ScreenMode::graphics; }
    int columns() const { return mode_ == ScreenMode::text80 ? 80 : 40; }

    // Text colours of the text modes: foreground 0-15, background 0-7 (0-15 accepted, low
    // three bits kept), border 0-15.
    void set_foreground(int colour) {
        fg_ = static_cast<std::uint8_t>(colour & 15);
        touch();
    }
    void set_background(int colour) {
        bg_ = static_cast<std::uint8_t>(colour & 7);
        touch();
    }
    void set_border(int colour) {
        border_ = static_cast<std::uint8_t>(colour & 15);
        touch();
    }
    int foreground() const { return fg_; }
    int background() const { return bg_; }
    int border() const { return border_; }

    // Text pages: the one written to and the one shown.
    void set_pages(int active, int visible);
    int active_page() const { return active_page_; }
    int visible_page() const { return visible_page_; }

    // Cursor: row 1-25, column from 1; visibility; shape as first and last scan line.
    void locate(int row, int column);
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    void set_cursor_visible(bool visible) {
        cursor_visible_ = visible;
        touch();
    }
    bool cursor_visible() const { return cursor_visible_; }
    void set_cursor_shape(int first_line, int last_line);
    int cursor_first_line() const { return cursor_first_; }
    int cursor_last_line() const { return cursor_last_; }

    // Writes PC characters at the cursor: a string that reaches past the last column continues
    // at column 1 of the next row (a character written in the last column leaves the cursor
    // there until the next one comes; on row 25 further characters overwrite the last column); a
    // line end on row 24 or 25 scrolls rows 1-24 up by one (row 25 stays) and continues on row 24.
    // On the graphics screen characters are 8x8 cells in the graphics text colour.
    void print(std::string_view text);
    void print_line(std::string_view text) {
        print(text);
        new_line();
    }
    void new_line();
    // Clears the screen of the mode in force (text: the active page in the current colours)
    // and puts the cursor at row 1, column 1.
    void clear();

    // Display memory bytes that programs may write (BASIC's POKE into the data segment).
    void poke(int address, int value);
    int peek(int address) const;
    int graphics_text_colour() const { return graphics_text_colour_; }

    TextScreen& text() {
        touch();
        return text_;
    }
    const TextScreen& text() const { return text_; }
    GraphicsScreen& graphics() {
        touch();
        return graphics_;
    }
    const GraphicsScreen& graphics() const { return graphics_; }

    // Grows on every change, so that front ends can tell whether to redraw.
    std::uint64_t revision() const { return revision_; }
    void touch() { ++revision_; }
    // Becomes a copy of `other` while the revision still grows, so that a screen put back
    // after another one was shown is drawn again.
    void put_back(const Display& other) {
        const std::uint64_t revision = std::max(revision_, other.revision_) + 1;
        *this = other;
        revision_ = revision;
    }

  private:
    friend void save_display(const Display& display, std::vector<std::uint8_t>& out);
    friend void load_display(Display& display, std::span<const std::uint8_t> bytes);
    void put_char(std::uint8_t ch);
    void advance_row();

    ScreenMode mode_ = ScreenMode::text80;
    bool colour_signal_ = true;
    TextScreen text_;
    GraphicsScreen graphics_;
    std::uint8_t fg_ = 7, bg_ = 0, border_ = 0;
    int active_page_ = 0, visible_page_ = 0;
    int row_ = 1, column_ = 1;
    bool wrap_pending_ =
        false;  // the last column was written; the next character goes on the next row
    bool cursor_visible_ = false;
    int cursor_first_ = 6, cursor_last_ = 7;
    int graphics_text_colour_ = 3;
    std::map<int, std::uint8_t> memory_;
    std::uint64_t revision_ = 0;
};

}  // namespace pc
