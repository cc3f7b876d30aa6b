// The terminal itself, through the curses library: set-up and restore, cells in colour, the
// cursor, the bell and the keys typed. Kept apart so that nothing else sees the library.
#pragma once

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
    // Sends what changed since the last update; after `repaint_all` the whole screen.
    void update();
    void repaint_all();

    void bell();

    // Every item of input that has arrived, without waiting.
    std::vector<TerminalInput> read_input();

    // The bytes that put the terminal back in its normal state, for a crash handler.
    const std::string& emergency_restore() const { return emergency_restore_; }

  private:
    int pair_for(int fg, int bg);
    void set_cursor_shape(bool block);

    struct Curses;
    std::unique_ptr<Curses> curses_;
    std::string type_;
    ColourDepth depth_ = ColourDepth::monochrome;
    TerminalSize size_;
    int output_fd_;
    std::string emergency_restore_;
    int cursor_state_ = -1;  // -1 unknown, 0 hidden, 1 underline, 2 block
};

}  // namespace frontends
