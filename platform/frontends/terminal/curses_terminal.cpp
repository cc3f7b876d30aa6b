#include "platform/frontends/terminal/curses_terminal.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/pc/errors.h"

namespace frontends {
namespace {

// A terminal capability string, or null when the terminal has none.
const char* capability(const char* name) {
    char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// The capability without its padding marks ("$<5>"), for writing it out directly.
std::string unpadded(const char* name) {
    std::string out;
    if (const char* value = capability(name)) {
        for (const char* p = value; *p != 0; ++p) {
            if (p[0] == '$' && p[1] == '<') {
                while (*p != 0 && *p != '>') ++p;
                if (*p == 0) break;
                continue;
            }
            out += *p;
        }
    }
    return out;
}

bool wants_direct_colour() {
    const char* colorterm = std::getenv("COLORTERM");
    if (colorterm == nullptr) return false;
    const std::string value = colorterm;
    return value == "truecolor" || value == "24bit";
}

// The terminal types to try, best first: when the terminal says it shows 24-bit colour but
// its type does not, the direct-colour variant of the type (xterm-256color: xterm-direct),
// if the terminal database has one.
std::vector<std::string> candidate_types(const std::string& type) {
    std::vector<std::string> types;
    if (wants_direct_colour() && type.find("-direct") == std::string::npos)
        types.push_back(type.substr(0, type.find('-')) + "-direct");
    types.push_back(type);
    return types;
}

// The characters go out as UTF-8. Under a locale of another character set the program
// switches its character handling to C.UTF-8 (modern terminals take UTF-8 whatever the locale).
void use_utf8_characters() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

ColourDepth detect_depth() {
    if (!has_colors()) return ColourDepth::monochrome;
    start_color();
    use_default_colors();  // between updates the terminal rests in its own colours
    if (tigetflag("RGB") > 0 || COLORS >= 0x1000000) return ColourDepth::direct;
    if (COLORS >= 256) return ColourDepth::indexed256;
    if (COLORS >= 16) return ColourDepth::ansi16;
    if (COLORS >= 8) return ColourDepth::ansi8;
    return ColourDepth::monochrome;
}

// Sends a capability string straight to the terminal. Between updates the library's own
// output is all sent, so this goes out in order.
void send_now(int fd, const char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

}  // namespace

struct CursesTerminal::Curses {
    int output_fd = -1;
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    SCREEN* screen = nullptr;
    std::map<std::pair<int, int>, int> pairs;
    int next_pair = 1;
    const char* shape_set = nullptr;    // Ss: cursor shape
    const char* shape_reset = nullptr;  // Se: the terminal's own cursor shape
    bool shape_changed = false;

    ~Curses() {
        if (screen != nullptr) {
            set_term(screen);
            if (shape_changed && shape_reset != nullptr) send_now(output_fd, shape_reset);
            endwin();
            delscreen(screen);
        }
        if (in != nullptr) std::fclose(in);
        if (out != nullptr) std::fclose(out);
    }
};

CursesTerminal::CursesTerminal(int input_fd, int output_fd, const std::string& type)
    : curses_(std::make_unique<Curses>()), output_fd_(output_fd) {
    curses_->output_fd = output_fd;
    std::string requested = type;
    if (requested.empty()) {
        const char* term = std::getenv("TERM");
        requested = term == nullptr ? "" : term;
    }
    if (requested.empty())
        throw pc::CourseDataError(
            "the terminal front end needs the terminal type in TERM, which is not set");

    curses_->in = fdopen(dup(input_fd), "r");
    curses_->out = fdopen(dup(output_fd), "w");
    if (curses_->in == nullptr || curses_->out == nullptr)
        throw pc::CourseDataError("the terminal front end cannot open the terminal");

    use_utf8_characters();
    use_tioctl(TRUE);  // the size comes from the terminal, not from stale LINES and COLUMNS
    for (const std::string& candidate : candidate_types(requested)) {
        curses_->screen = newterm(candidate.c_str(), curses_->out, curses_->in);
        if (curses_->screen != nullptr) {
            type_ = candidate;
            break;
        }
    }
    if (curses_->screen == nullptr)
        throw pc::CourseDataError(
            "the terminal type \"" + requested +
            "\" is not known here or cannot be used; set TERM to the terminal's type");
    set_term(curses_->screen);
    // Every update is sent whole, even while keys wait to be read: the front end updates only
    // when something changed, so an update that curses cut short for typed-ahead keys would
    // leave the screen behind until the next change.
    typeahead(-1);
    if (capability("cup") == nullptr)
        throw pc::CourseDataError("the terminal type \"" + type_ +
                                  "\" cannot place the cursor, so it cannot show the course");

    cbreak();  // Ctrl-C still interrupts
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    set_escdelay(25);
    curs_set(0);
    cursor_state_ = 0;
    depth_ = detect_depth();
    curses_->shape_set = capability("Ss");
    curses_->shape_reset = capability("Se");

    emergency_restore_ = unpadded("sgr0") + unpadded("cnorm") + unpadded("Se") + unpadded("rmcup");
    update_size();
}

CursesTerminal::~CursesTerminal() = default;

TerminalSize CursesTerminal::update_size() {
    winsize ws{};
    if (ioctl(output_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != getmaxy(stdscr) || ws.ws_col != getmaxx(stdscr)))
        resize_term(ws.ws_row, ws.ws_col);
    size_ = {getmaxy(stdscr), getmaxx(stdscr)};
    return size_;
}

int CursesTerminal::pair_for(int fg, int bg) {
    if (depth_ == ColourDepth::monochrome) return 0;
    const std::pair key{terminal_colour(fg, depth_), terminal_colour(bg, depth_)};
    if (auto it = curses_->pairs.find(key); it != curses_->pairs.end()) return it->second;
    if (curses_->next_pair >= COLOR_PAIRS) return 0;  // out of pairs: the terminal's default
    const int pair = curses_->next_pair++;
    init_extended_pair(pair, key.first, key.second);
    curses_->pairs.emplace(key, pair);
    return pair;
}

void CursesTerminal::put(int row, int column, const TermCell& cell) {
    attr_t attributes = A_NORMAL;
    if (needs_bold(cell.fg, depth_)) attributes |= A_BOLD;
    if (depth_ == ColourDepth::monochrome && lighter_than(cell.bg, cell.fg))
        attributes |= A_REVERSE;
    int pair = pair_for(cell.fg, cell.bg);
    const wchar_t text[2] = {static_cast<wchar_t>(cell.ch), 0};
    cchar_t shown;
    setcchar(&shown, text, attributes, 0, &pair);
    // Writing the last cell of the screen reports an error (the cursor cannot move on), but
    // the cell is written.
    mvwadd_wch(stdscr, row, column, &shown);
}

void CursesTerminal::put_text(int row, int column, std::string_view text, int fg, int bg) {
    for (char ch : text) {
        if (column >= size_.columns) break;
        put(row, column++,
            TermCell{static_cast<char32_t>(static_cast<unsigned char>(ch)),
                     static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)});
    }
}

void CursesTerminal::fill(int pc_colour) {
    const TermCell blank{U' ', static_cast<std::uint8_t>(pc_colour),
                         static_cast<std::uint8_t>(pc_colour)};
    for (int row = 0; row < size_.rows; ++row)
        for (int column = 0; column < size_.columns; ++column) put(row, column, blank);
}

void CursesTerminal::set_cursor_shape(bool block) {
    const int state = block ? 2 : 1;
    if (state == cursor_state_) return;
    if (curses_->shape_set != nullptr) {
        send_now(output_fd_,
                 tiparm(curses_->shape_set, block ? 2 : 4));  // steady block or underline
        curses_->shape_changed = true;
        if (cursor_state_ <= 0) curs_set(1);
    } else {
        curs_set(state);  // "very visible" is a block on most terminals
    }
    cursor_state_ = state;
}

void CursesTerminal::set_cursor(const TermCursor& cursor, int row_offset, int column_offset) {
    // A hidden cursor is left wherever the last cell was written, which saves moving it.
    leaveok(stdscr, cursor.visible ? FALSE : TRUE);
    if (!cursor.visible) {
        if (cursor_state_ != 0) curs_set(0);
        cursor_state_ = 0;
        return;
    }
    set_cursor_shape(cursor.block);
    wmove(stdscr, row_offset + cursor.row - 1, column_offset + cursor.column - 1);
}

void CursesTerminal::update() {
    wnoutrefresh(stdscr);
    doupdate();
}

void CursesTerminal::repaint_all() { clearok(curscr, TRUE); }

void CursesTerminal::bell() { beep(); }

std::vector<TerminalInput> CursesTerminal::read_input() {
    std::vector<TerminalInput> input;
    for (;;) {
        wint_t code = 0;
        const int kind = wget_wch(stdscr, &code);
        if (kind == ERR) break;
        if (kind == KEY_CODE_YES && code == KEY_RESIZE) continue;  // sizes are handled by the host
        input.push_back({kind == KEY_CODE_YES, static_cast<std::uint32_t>(code)});
    }
    return input;
}

}  // namespace frontends
