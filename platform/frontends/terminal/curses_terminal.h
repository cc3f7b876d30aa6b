// The terminal itself: set-up and restore, the bell and the keys typed through the curses
// library; the cells in colour and the cursor written here, from the terminal's own
// capabilities, so that an update sends only what changed, colours in one sequence and only
// where they change. Kept apart so that nothing else sees the library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frontends/terminal/terminal_colours.h"
#include "platform/frontends/terminal/terminal_frame.h"
#include "platform/frontends/terminal/terminal_keys.h"

namespace frontends {

struct TerminalSize {
    int rows = 0;
    int columns = 0;
};

class CursesTerminal {
  public:
    // Takes over the terminal on these descriptors (not closed here) as terminal type `type`
    // (empty: $TERM); direct colour when the terminal offers it. Throws CourseDataError when
    // the terminal cannot show the course.
    CursesTerminal(int input_fd, int output_fd, const std::string& type);
    ~CursesTerminal();  // restores the terminal
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    ColourDepth colour_depth() const { return depth_; }
    const std::string& type() const { return type_; }

    // Reads the size from the terminal and resizes the curses screens to it.
    TerminalSize update_size();
    TerminalSize size() const { return size_; }

    // Drawing into the next update; rows and columns count from 0.
    void put(int row, int column, const TermCell& cell);
    void put_text(int row, int column, std::string_view utf8, int fg, int bg);
    void fill(int pc_colour);  // every cell blank in this colour
    void set_cursor(const TermCursor& cursor, int row_offset, int column_offset);
    // Sends what changed since the last update; after `repaint_all` the whole screen. The
    // terminal keeps the colours of the last cell written until the next update (every way
    // out of the program puts them back).
    void update();
    void repaint_all();

    void bell();

    // Sets the terminal window's title, where the terminal type says how (or it is an xterm
    // kind); the title in force before is put back when the terminal is restored. False when
    // this terminal has no title to set.
    bool set_title(std::string_view utf8);

    // Every item of input that has arrived, without waiting.
    std::vector<TerminalInput> read_input();

    // The bytes that put the terminal back in its normal state, for a crash handler.
    const std::string& emergency_restore() const { return emergency_restore_; }

  private:
    // A cell as the terminal shows it: the character, the terminal's colour numbers and the
    // attributes that stand for colours a terminal lacks.
    struct Glyph {
        char32_t ch = U' ';
        int fg = -1, bg = -1;    // terminal colours; -1 the terminal's own
        std::uint8_t attrs = 0;  // kBold, kReverse
        bool known = false;      // false: what the terminal shows there is not known
        bool operator==(const Glyph&) const = default;
    };
    static constexpr std::uint8_t kBold = 1, kReverse = 2;

    void set_cursor_shape(bool block);
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(size_.columns) +
               static_cast<std::size_t>(column);
    }
    bool blank_colour_free(const Glyph& wanted, int row, int column) const;
    bool looks_the_same(const Glyph& shown, const Glyph& wanted, int row, int column) const;
    void forget_what_is_shown();
    void move_to(std::string& out, int row, int column);
    bool can_write_over(int row, int from, int to, std::size_t& bytes) const;
    void write_cell(std::string& out, int row, int column);
    void set_attributes(std::string& out, std::uint8_t attrs);
    const std::string& colour_sequence(bool foreground, int colour);
    void send(const std::string& bytes);

    struct Curses;
    std::unique_ptr<Curses> curses_;
    std::string type_;
    ColourDepth depth_ = ColourDepth::monochrome;
    TerminalSize size_;
    int output_fd_;
    std::string emergency_restore_;
    int cursor_state_ = -1;  // -1 unknown, 0 hidden, 1 underline, 2 block

    std::vector<Glyph> wanted_;  // what the next update shows, row by row
    std::vector<Glyph> shown_;   // what the terminal shows
    TermCursor cursor_;          // where the cursor goes, in terminal cells from 0
    // The terminal's state as the last update left it: the cursor's place (-1: not known),
    // the attributes (-1: not known) and colours (-1: the terminal's own; -2: not known).
    int at_row_ = -1, at_column_ = -1;
    int attrs_ = -1;
    int fg_ = -2, bg_ = -2;
};

}  // namespace frontends
