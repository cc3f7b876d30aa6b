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

#include "platform/pc/cp437.h"
#include "platform/pc/errors.h"

namespace frontends {
namespace {

// The double-width characters the frames hold: fullwidth letters, digits and signs.
bool double_width(char32_t ch) { return ch >= 0xFF01 && ch <= 0xFF5E; }

// A terminal capability string, or null when the terminal has none.
const char* capability(const char* name) {
    char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// A capability string without its padding marks ("$<5>"), for writing it out directly.
std::string without_padding(const char* value) {
    std::string out;
    for (const char* p = value; p != nullptr && *p != 0; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            while (*p != 0 && *p != '>') ++p;
            if (*p == 0) break;
            continue;
        }
        out += *p;
    }
    return out;
}

// The capability without its padding marks; empty when the terminal has none.
std::string unpadded(const char* name) { return without_padding(capability(name)); }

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

// Sends bytes straight to the terminal. The library sends its own output (cursor visibility,
// the bell) at once too, so everything goes out in order.
void send_now(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}
void send_now(int fd, const char* text) { send_now(fd, text, std::strlen(text)); }

// A capability with its parameters filled in, without padding marks; empty when the terminal
// has none.
std::string with_parameters(const char* cap, int a) {
    return cap ? without_padding(tiparm(cap, a)) : "";
}
std::string with_parameters(const char* cap, int a, int b) {
    return cap ? without_padding(tiparm(cap, a, b)) : "";
}

// True for a control sequence that sets graphic rendition: ESC [ parameters m.
bool is_sgr(const std::string& sequence) {
    return sequence.size() >= 3 && sequence.compare(0, 2, "\x1b[") == 0 && sequence.back() == 'm' &&
           sequence.find('\x1b', 1) == std::string::npos;
}

// xterm's title stack: the window title is saved before the course sets its own and put
// back at the end.
constexpr const char* kTitlePush = "\033[22;2t";
constexpr const char* kTitlePop = "\033[23;2t";

bool xterm_kind(const std::string& type) {
    return type.rfind("xterm", 0) == 0 || type.rfind("rxvt", 0) == 0 ||
           type.rfind("alacritty", 0) == 0 || type.rfind("foot", 0) == 0;
}

}  // namespace

struct CursesTerminal::Curses {
    int output_fd = -1;
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    SCREEN* screen = nullptr;
    const char* shape_set = nullptr;    // Ss: cursor shape
    const char* shape_reset = nullptr;  // Se: the terminal's own cursor shape
    bool shape_changed = false;
    // What the cells are written with.
    const char* cup = nullptr;  // cursor to row and column
    const char* hpa = nullptr;  // cursor to column
    const char* cuf = nullptr;  // cursor right by n
    const char* set_fg = nullptr;
    const char* set_bg = nullptr;
    std::string sgr0, bold, reverse;
    std::string margins_off, margins_on;  // rmam, smam
    bool wraps_at_once = false;           // am without xenl: the last column moves the cursor
    std::map<int, std::string> fg_sequences, bg_sequences;
    std::string goodbye;       // sent before the library restores the terminal
    bool title_saved = false;  // the terminal's own title is on its title stack

    ~Curses() {
        if (screen != nullptr) {
            set_term(screen);
            if (!goodbye.empty()) send_now(output_fd, goodbye.data(), goodbye.size());
            if (shape_changed && shape_reset != nullptr) send_now(output_fd, shape_reset);
            if (title_saved) send_now(output_fd, kTitlePop);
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
    curses_->cup = capability("cup");
    curses_->hpa = capability("hpa");
    curses_->cuf = capability("cuf");
    curses_->set_fg = capability("setaf");
    curses_->set_bg = capability("setab");
    if (curses_->set_fg == nullptr || curses_->set_bg == nullptr) depth_ = ColourDepth::monochrome;
    curses_->sgr0 = unpadded("sgr0");
    curses_->bold = unpadded("bold");
    curses_->reverse = unpadded("rev");
    curses_->margins_off = unpadded("rmam");
    curses_->margins_on = unpadded("smam");
    curses_->wraps_at_once = tigetflag("am") > 0 && tigetflag("xenl") <= 0;

    emergency_restore_ = unpadded("sgr0") + unpadded("cnorm") + unpadded("Se") + unpadded("rmcup");
    update_size();
}

CursesTerminal::~CursesTerminal() = default;

TerminalSize CursesTerminal::update_size() {
    winsize ws{};
    const bool first = wanted_.empty();
    if (ioctl(output_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != getmaxy(stdscr) || ws.ws_col != getmaxx(stdscr)))
        resize_term(ws.ws_row, ws.ws_col);
    const TerminalSize size{getmaxy(stdscr), getmaxx(stdscr)};
    if (first || size.rows != size_.rows || size.columns != size_.columns) {
        // The library clears the terminal once for each size, now, so that it never finds
        // its own screen out of date later and clears what was drawn here.
        if (!first) send(curses_->sgr0);
        wnoutrefresh(stdscr);
        doupdate();
        size_ = size;
        const auto cells = static_cast<std::size_t>(size_.rows) * size_.columns;
        wanted_.assign(cells, Glyph{U' ', -1, -1, 0, true});
        forget_what_is_shown();
    }
    return size_;
}

void CursesTerminal::forget_what_is_shown() {
    shown_.assign(wanted_.size(), Glyph{});
    at_row_ = at_column_ = -1;
    attrs_ = -1;
    fg_ = bg_ = -2;
}

void CursesTerminal::put(int row, int column, const TermCell& cell) {
    if (row < 0 || column < 0 || row >= size_.rows || column >= size_.columns) return;
    Glyph glyph{cell.ch, terminal_colour(cell.fg, depth_), terminal_colour(cell.bg, depth_), 0,
                true};
    if (needs_bold(cell.fg, depth_)) glyph.attrs |= kBold;
    if (depth_ == ColourDepth::monochrome && lighter_than(cell.bg, cell.fg))
        glyph.attrs |= kReverse;
    wanted_[index(row, column)] = glyph;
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
    cursor_ = cursor;
    if (!cursor.visible) {
        if (cursor_state_ != 0) curs_set(0);
        cursor_state_ = 0;
        return;
    }
    set_cursor_shape(cursor.block);
    cursor_.row = row_offset + cursor.row - 1;
    cursor_.column = column_offset + cursor.column - 1;
}

// A blank shows only its background, so it may take whatever foreground the terminal is set
// to; not under the cursor, which some terminals draw in the cell's foreground, and not
// reversed, where the foreground is what shows.
bool CursesTerminal::blank_colour_free(const Glyph& wanted, int row, int column) const {
    return wanted.ch == U' ' && (wanted.attrs & kReverse) == 0 &&
           !(cursor_.visible && cursor_.row == row && cursor_.column == column);
}

bool CursesTerminal::looks_the_same(const Glyph& shown, const Glyph& wanted, int row,
                                    int column) const {
    if (!shown.known || shown.ch != wanted.ch || shown.bg != wanted.bg) return false;
    if (blank_colour_free(wanted, row, column) && (shown.attrs & kReverse) == 0) return true;
    return shown.fg == wanted.fg && shown.attrs == wanted.attrs;
}

const std::string& CursesTerminal::colour_sequence(bool foreground, int colour) {
    auto& sequences = foreground ? curses_->fg_sequences : curses_->bg_sequences;
    auto it = sequences.find(colour);
    if (it == sequences.end())
        it = sequences
                 .emplace(colour,
                          with_parameters(foreground ? curses_->set_fg : curses_->set_bg, colour))
                 .first;
    return it->second;
}

void CursesTerminal::set_attributes(std::string& out, std::uint8_t attrs) {
    out += curses_->sgr0;  // also the terminal's own colours
    if ((attrs & kBold) != 0) out += curses_->bold;
    if ((attrs & kReverse) != 0) out += curses_->reverse;
    attrs_ = attrs;
    fg_ = bg_ = -1;
}

// True when the cells from `from` to before `to` on `row`, which the terminal already shows,
// can be written again in the colours now set (the cheaper way past them, when short);
// `bytes` is what that takes.
bool CursesTerminal::can_write_over(int row, int from, int to, std::size_t& bytes) const {
    bytes = 0;
    for (int column = from; column < to; ++column) {
        const Glyph& shown = shown_[index(row, column)];
        if (!shown.known || shown.bg != bg_ || shown.attrs != attrs_) return false;
        if (shown.ch == 0 || double_width(shown.ch)) return false;
        if (shown.fg != fg_ && !(shown.ch == U' ' && (shown.attrs & kReverse) == 0)) return false;
        if (shown.ch < 0x80)
            bytes += 1;
        else
            bytes += shown.ch < 0x800 ? 2 : shown.ch < 0x10000 ? 3 : 4;
    }
    return true;
}

void CursesTerminal::move_to(std::string& out, int row, int column) {
    if (at_row_ == row && at_column_ == column) return;
    std::string best = with_parameters(curses_->cup, row, column);
    if (at_row_ == row && at_column_ >= 0) {
        const std::string across = with_parameters(curses_->hpa, column);
        if (!across.empty() && across.size() < best.size()) best = across;
        if (column > at_column_) {
            const std::string right = with_parameters(curses_->cuf, column - at_column_);
            if (!right.empty() && right.size() < best.size()) best = right;
            std::size_t bytes = 0;
            if (can_write_over(row, at_column_, column, bytes) && bytes <= best.size()) {
                for (int c = at_column_; c < column; ++c) {
                    Glyph& shown = shown_[index(row, c)];
                    pc::append_utf8(out, shown.ch);
                    shown.fg = fg_;  // a blank takes the colour set
                }
                at_column_ = column;
                return;
            }
        }
    }
    out += best;
    at_row_ = row;
    at_column_ = column;
}

void CursesTerminal::write_cell(std::string& out, int row, int column) {
    const Glyph& wanted = wanted_[index(row, column)];
    // A double-width character takes this cell and the next, which is marked covered (0).
    const int width = double_width(wanted.ch) && column + 1 < size_.columns ? 2 : 1;
    const int last_column = column + width - 1;
    const bool last_cell = row == size_.rows - 1 && last_column == size_.columns - 1;
    // On a terminal that wraps as soon as the last column is written, the last cell of the
    // screen would scroll it: written with the margins off, or else left as it is.
    if (last_cell && curses_->wraps_at_once &&
        (curses_->margins_off.empty() || curses_->margins_on.empty()))
        return;
    move_to(out, row, column);
    const bool colour_free = blank_colour_free(wanted, row, column);
    if (attrs_ < 0 || (colour_free ? (attrs_ & kReverse) != 0 : attrs_ != wanted.attrs))
        set_attributes(out, wanted.attrs);
    const bool fg_change = !colour_free && wanted.fg != fg_;
    const bool bg_change = wanted.bg != bg_;
    if (fg_change && bg_change) {
        const std::string& fg = colour_sequence(true, wanted.fg);
        const std::string& bg = colour_sequence(false, wanted.bg);
        if (is_sgr(fg) && is_sgr(bg))
            out.append(fg, 0, fg.size() - 1).append(";").append(bg, 2);
        else
            out.append(fg).append(bg);
    } else if (fg_change) {
        out += colour_sequence(true, wanted.fg);
    } else if (bg_change) {
        out += colour_sequence(false, wanted.bg);
    }
    if (fg_change) fg_ = wanted.fg;
    bg_ = wanted.bg;
    if (last_cell && curses_->wraps_at_once) out += curses_->margins_off;
    pc::append_utf8(out, wanted.ch == 0 ? U' ' : wanted.ch);  // 0: a cell left covered
    if (last_cell && curses_->wraps_at_once) out += curses_->margins_on;
    shown_[index(row, column)] = Glyph{wanted.ch, colour_free ? fg_ : wanted.fg, wanted.bg,
                                       static_cast<std::uint8_t>(attrs_), true};
    if (width == 2)
        shown_[index(row, column + 1)] =
            Glyph{0, wanted.fg, wanted.bg, static_cast<std::uint8_t>(attrs_), true};
    // After the last column the terminal has wrapped, or waits to: the place is not known.
    if (last_column == size_.columns - 1)
        at_row_ = at_column_ = -1;
    else
        at_column_ += width;
}

void CursesTerminal::update() {
    std::string out;
    for (int row = 0; row < size_.rows; ++row)
        for (int column = 0; column < size_.columns; ++column) {
            const Glyph& wanted = wanted_[index(row, column)];
            // A covered cell is written with the double-width character to its left.
            if (wanted.ch == 0 && column > 0 && double_width(wanted_[index(row, column - 1)].ch))
                continue;
            if (!looks_the_same(shown_[index(row, column)], wanted, row, column))
                write_cell(out, row, column);
        }
    if (cursor_.visible && cursor_.row >= 0 && cursor_.row < size_.rows && cursor_.column >= 0 &&
        cursor_.column < size_.columns) {
        // Only a move, never writing cells over again: the cursor must stand where it shows.
        if (at_row_ != cursor_.row || at_column_ != cursor_.column) {
            std::string best = with_parameters(curses_->cup, cursor_.row, cursor_.column);
            if (at_row_ == cursor_.row && at_column_ >= 0) {
                const std::string across = with_parameters(curses_->hpa, cursor_.column);
                if (!across.empty() && across.size() < best.size()) best = across;
            }
            out += best;
            at_row_ = cursor_.row;
            at_column_ = cursor_.column;
        }
    }
    // The terminal's own colours and the cursor at the bottom for whoever restores it.
    curses_->goodbye = curses_->sgr0 + with_parameters(curses_->cup, size_.rows - 1, 0);
    send(out);
}

void CursesTerminal::send(const std::string& bytes) {
    send_now(output_fd_, bytes.data(), bytes.size());
}

void CursesTerminal::repaint_all() { forget_what_is_shown(); }

void CursesTerminal::bell() { beep(); }

bool CursesTerminal::set_title(std::string_view utf8) {
    std::string text;
    for (const char ch : utf8)
        if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) text += ch;  // no controls
    std::string start, end;
    if (tigetflag("hs") > 0 && capability("tsl") != nullptr && capability("fsl") != nullptr) {
        start = unpadded("tsl");
        end = unpadded("fsl");
    } else if (xterm_kind(type_)) {
        start = "\033]2;";
        end = "\007";
        if (!curses_->title_saved) send_now(output_fd_, kTitlePush);
        curses_->title_saved = true;
    } else {
        return false;
    }
    std::fflush(curses_->out);
    send_now(output_fd_, (start + text + end).c_str());
    return true;
}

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
