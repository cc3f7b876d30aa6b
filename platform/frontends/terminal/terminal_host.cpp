#include "platform/frontends/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/frontends/terminal/curses_terminal.h"
#include "platform/frontends/terminal/terminal_keys.h"
#include "platform/frontends/terminal/terminal_signals.h"
#include "platform/pc/errors.h"
#include "platform/pc/render.h"

namespace frontends {
namespace {

using Clock = std::chrono::steady_clock;

// How long a notice stays below the screen.
constexpr auto kNoticeTime = std::chrono::seconds(10);

// The characters of UTF-8 text, controls and broken sequences shown as blanks and "?".
std::u32string code_points(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = lead < 0x80 ? lead : lead < 0xC0 ? U'?' : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += code < 0x20 || code == 0x7F ? U' ' : code;
        i += length;
    }
    return out;
}

// The message shown while the terminal is too small, broken into lines that fit `width`.
std::vector<std::string> too_small_lines(int rows, int columns, int width) {
    const std::string text = "The terminal is too small for the course. It needs " +
                             std::to_string(TerminalHost::required_columns) + " columns and " +
                             std::to_string(TerminalHost::required_rows) + " rows; this one has " +
                             std::to_string(columns) + " columns and " + std::to_string(rows) +
                             " rows. Make the window larger to go on.";
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

TerminalHost::TerminalHost(const TerminalOptions& options)
    : type_(options.type),
      graphics_choice_(options.graphics),
      spaced_letters_(options.spaced_letters) {
    if (options.input_fd >= 0 && options.output_fd >= 0) {
        input_fd_ = options.input_fd;
        output_fd_ = options.output_fd;
    } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        input_fd_ = STDIN_FILENO;
        output_fd_ = STDOUT_FILENO;
    } else {
        owned_fd_ = open("/dev/tty", O_RDWR | O_CLOEXEC);
        if (owned_fd_ < 0)
            throw pc::CourseDataError(
                "the terminal front end needs a terminal, and this program has none; "
                "run the course with --frontend headless --keys FILE");
        input_fd_ = output_fd_ = owned_fd_;
    }
}

void TerminalHost::start() {
    if (terminal_) return;
    std::fflush(stdout);  // what the program wrote so far stays on the normal screen
    try {
        signals_ = std::make_unique<TerminalSignals>(output_fd_);
        terminal_ = std::make_unique<CursesTerminal>(input_fd_, output_fd_, type_);
        signals_->install(terminal_->emergency_restore());
    } catch (...) {
        terminal_.reset();
        signals_.reset();
        throw;
    }
    // The Linux console's font has no double-width letters.
    composer_.set_wide_letters(!spaced_letters_ && terminal_->type() != "linux");
    TerminalGraphics graphics = TerminalGraphics::symbols;
    switch (graphics_choice_) {
        case GraphicsChoice::automatic: {
            // The terminal type given to the host stands for the environment's.
            std::vector<std::string> environment = process_environment();
            if (!type_.empty()) {
                std::erase_if(environment,
                              [](const std::string& entry) { return entry.starts_with("TERM="); });
                environment.push_back("TERM=" + type_);
            }
            graphics = detect_graphics(environment);
            break;
        }
        case GraphicsChoice::symbols:
            break;
        case GraphicsChoice::sixels:
            graphics = TerminalGraphics::sixels;
            break;
        case GraphicsChoice::kitty:
            graphics = TerminalGraphics::kitty;
            break;
        case GraphicsChoice::iterm:
            graphics = TerminalGraphics::iterm;
            break;
    }
    try {
        if (graphics != TerminalGraphics::symbols)
            images_ = std::make_unique<TerminalImages>(graphics);
    } catch (...) {
        terminal_.reset();
        signals_.reset();
        throw;
    }
}

TerminalHost::~TerminalHost() {
    if (images_ && terminal_) send(images_->remove());
    terminal_.reset();  // the terminal back as it was
    signals_.reset();
    if (owned_fd_ >= 0) close(owned_fd_);
}

ColourDepth TerminalHost::colour_depth() {
    start();
    return terminal_->colour_depth();
}

TerminalGraphics TerminalHost::graphics() {
    start();
    return images_ ? images_->graphics() : TerminalGraphics::symbols;
}

void TerminalHost::send(const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t length = bytes.size();
    while (length > 0) {
        const ssize_t written = write(output_fd_, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

// The terminal's cell size in pixels. A terminal that does not say is taken to have cells of
// 8 x 16 pixels when the learner chose its way of showing pictures, or when it is one that
// fits the picture to the cells itself (kitty, iTerm2); sixels are drawn pixel for pixel, so
// without the size they are left to a chosen run.
CellPixels TerminalHost::picture_cell() const {
    const CellPixels cell = cell_pixels(output_fd_);
    if (cell.known()) return cell;
    if (graphics_choice_ != GraphicsChoice::automatic ||
        images_->graphics() != TerminalGraphics::sixels)
        return {8, 16};
    return {};
}

// Whether the picture can be shown: the screen fits at least once, and for sixels there is a
// row below the screen (a sixel image that reaches the terminal's last row scrolls it).
bool TerminalHost::picture_fits(CellPixels cell) const {
    if (integer_scale(cell) < 1) return false;
    const TerminalSize size = terminal_->size();
    const int top = (size.rows - TermFrame::rows) / 2;
    return images_->graphics() != TerminalGraphics::sixels || top + TermFrame::rows < size.rows;
}

// Shows a graphics screen as a picture over blank cells of its background colour; false (and
// any picture taken away) when the display is not to be shown so.
bool TerminalHost::show_as_picture(const pc::Display& display) {
    if (!images_) return false;
    const CellPixels cell = picture_cell();
    if (!display.is_graphics() || !picture_fits(cell)) {
        const bool was_showing = images_->showing();
        send(images_->remove());           // a hidden one is forgotten too
        if (was_showing) repaint_ = true;  // text over every cell the picture took
        return false;
    }
    const pc::GraphicsScreen& screen = display.graphics();
    const int background = pc::graphics_pixel_colour(0, screen.background(), screen.palette());
    TermFrame frame;
    for (auto& row : frame.cells)
        row.fill(TermCell{U' ', static_cast<std::uint8_t>(background),
                          static_cast<std::uint8_t>(background)});
    frame.surround = background;
    // Cells written again cover the picture, so it goes out again after them.
    const bool cells_written = repaint_ || !shown_ || *shown_ != frame;
    draw(frame);
    const TerminalSize size = terminal_->size();
    const int top = (size.rows - TermFrame::rows) / 2,
              left = (size.columns - TermFrame::columns) / 2;
    const pc::Image image = pc::render_display(display, false);
    const std::uint32_t surround = pc::pc_colour_rgb(background);
    send(images_->show(image, surround, top, left, cell, cells_written));
    return true;
}

// After a resize: the picture at its new place, or, when it no longer fits, the display
// composed anew at the next presenting.
void TerminalHost::show_picture_again() {
    const CellPixels cell = picture_cell();
    if (!picture_fits(cell)) {
        send(images_->remove());
        repaint_ = true;
        shown_display_ = nullptr;
        return;
    }
    const TerminalSize size = terminal_->size();
    send(images_->show_again((size.rows - TermFrame::rows) / 2,
                             (size.columns - TermFrame::columns) / 2, cell));
}

void TerminalHost::handle_events() {
    bool resized = false;
    signals_->take_events(resized);
    drop_notice_when_old();
    if (!resized) return;
    terminal_->update_size();
    repaint_ = true;
    if (too_small()) {
        show_too_small();
        return;
    }
    // Keys typed while the message showed are dropped before the screen shows again: the
    // learner could not see what they would act on. Those typed after are the course's.
    if (too_small_shown_) terminal_->read_input();
    too_small_shown_ = false;
    if (shown_) {
        draw(*shown_);
        // The picture at its new place; back too after the too-small message, which may have
        // come and gone while the course waits for a key, with no new screen to present.
        if (images_ && (images_->showing() || images_->hidden())) show_picture_again();
    }
}

bool TerminalHost::wait_for_events(bool with_input,
                                   std::optional<std::chrono::nanoseconds> timeout) {
    pollfd fds[2] = {{signals_->wake_fd(), POLLIN, 0}, {input_fd_, POLLIN, 0}};
    int timeout_ms = -1;
    if (timeout) {
        timeout_ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(*timeout).count());
        if (timeout_ms <= 0) {
            // Less than a millisecond to go: too short for a signal to matter.
            if (timeout->count() > 0) std::this_thread::sleep_for(*timeout);
            return false;
        }
    }
    return poll(fds, with_input ? 2 : 1, timeout_ms) > 0;
}

bool TerminalHost::too_small() const {
    const TerminalSize size = terminal_->size();
    return size.rows < required_rows || size.columns < required_columns;
}

void TerminalHost::show_too_small() {
    if (images_ && images_->showing()) {
        send(images_->hide());     // kitty keeps it over the message otherwise
        shown_display_ = nullptr;  // and it comes back with the screen
    }
    const TerminalSize size = terminal_->size();
    terminal_->set_cursor(TermCursor{}, 0, 0);
    terminal_->fill(0);
    const auto lines = too_small_lines(size.rows, size.columns, std::max(10, size.columns - 2));
    for (int i = 0; i < static_cast<int>(lines.size()) && i < size.rows; ++i)
        terminal_->put_text(i, 1, lines[i], 15, 0);
    terminal_->repaint_all();
    terminal_->update();
    repaint_ = true;
    too_small_shown_ = true;
}

// Keys typed while the message shows are read and dropped, here and when the terminal is
// large again (handle_events).
void TerminalHost::wait_until_large_enough() {
    while (too_small()) {
        show_too_small();
        terminal_->read_input();
        wait_for_events(true, std::nullopt);
        handle_events();
    }
}

void TerminalHost::draw(const TermFrame& frame) {
    const TerminalSize size = terminal_->size();
    const int top = (size.rows - TermFrame::rows) / 2,
              left = (size.columns - TermFrame::columns) / 2;
    const bool all = repaint_ || !shown_ || shown_->surround != frame.surround;
    if (all) terminal_->fill(frame.surround);
    for (int row = 1; row <= TermFrame::rows; ++row)
        for (int column = 1; column <= TermFrame::columns; ++column)
            if (all || frame.at(row, column) != shown_->at(row, column))
                terminal_->put(top + row - 1, left + column - 1, frame.at(row, column));
    if (repaint_) terminal_->repaint_all();
    shown_ = frame;
    repaint_ = false;
    if (tone_cue_) show_tone_cue(true);
    if (all && notice_) show_notice();
    terminal_->set_cursor(frame.cursor, top, left);
    terminal_->update();
    pending_update_ = false;
}

void TerminalHost::show_tone_cue(bool on) {
    tone_cue_ = on;
    if (!shown_) return;
    const TerminalSize size = terminal_->size();
    const int top = (size.rows - TermFrame::rows) / 2,
              left = (size.columns - TermFrame::columns) / 2;
    // Just below the screen's right end, or else just right of its bottom row.
    int row = top + TermFrame::rows, column = left + TermFrame::columns - 1;
    if (row >= size.rows) {
        row = top + TermFrame::rows - 1;
        column = left + TermFrame::columns;
    }
    if (row >= size.rows || column >= size.columns) return;  // no room beside the screen
    const auto surround = static_cast<std::uint8_t>(shown_->surround);
    terminal_->put(row, column,
                   on ? TermCell{U'\u266A', 14, surround} : TermCell{U' ', surround, surround});
    terminal_->set_cursor(shown_->cursor, top, left);
    pending_update_ = true;
}

void TerminalHost::notice(const std::string& text) {
    start();
    notice_ = text;
    notice_until_ = Clock::now() + kNoticeTime;
    if (too_small()) return;  // shown when the screen comes back
    show_notice();
    terminal_->update();
    pending_update_ = false;
}

// The notice on the first row below the screen, left-aligned with it and short of the note
// sign's column; cut to fit. Without a row below, in the title.
void TerminalHost::show_notice() {
    if (!shown_) return;
    const TerminalSize size = terminal_->size();
    const int top = (size.rows - TermFrame::rows) / 2,
              left = (size.columns - TermFrame::columns) / 2;
    const int row = top + TermFrame::rows;
    if (row >= size.rows) {
        if (notice_) notice_in_title_ = terminal_->set_title("course - " + *notice_);
        return;
    }
    const auto surround = static_cast<std::uint8_t>(shown_->surround);
    const int width = std::min(TermFrame::columns - 1, size.columns - left - 1);
    std::u32string text = notice_ ? code_points(*notice_) : std::u32string();
    if (static_cast<int>(text.size()) > width && width > 10) {
        // Too long: the start and the end (a printout's file name) with an ellipsis between.
        const std::size_t head = static_cast<std::size_t>(width) / 3;
        const std::size_t tail = static_cast<std::size_t>(width) - head - 1;
        text = text.substr(0, head) + U'\u2026' + text.substr(text.size() - tail);
    }
    for (int k = 0; k < width; ++k) {
        const char32_t ch = k < static_cast<int>(text.size()) ? text[k] : U' ';
        terminal_->put(row, left + k, TermCell{ch, 15, surround});
    }
    terminal_->set_cursor(shown_->cursor, top, left);
    pending_update_ = true;
}

void TerminalHost::drop_notice_when_old() {
    if (!notice_ || Clock::now() < notice_until_) return;
    notice_.reset();
    if (notice_in_title_) terminal_->set_title("course");
    notice_in_title_ = false;
    if (!too_small()) show_notice();  // blanks the row
}

void TerminalHost::present(const pc::Display& display) {
    start();
    handle_events();
    wait_until_large_enough();
    if (shown_ && !repaint_ && &display == shown_display_ &&
        display.revision() == shown_revision_) {
        if (pending_update_) terminal_->update();
        pending_update_ = false;
        return;
    }
    shown_display_ = &display;
    shown_revision_ = display.revision();
    if (show_as_picture(display)) return;
    draw(composer_.compose(display));
}

bool TerminalHost::deliver_keys(pc::Keyboard& keyboard) {
    bool delivered = false;
    for (const TerminalInput& input : terminal_->read_input()) {
        if (auto key = decode_key(input)) {
            keyboard.push(std::move(*key));
            delivered = true;
        }
    }
    return delivered;
}

void TerminalHost::collect_keys(pc::Keyboard& keyboard, int wait_ms) {
    start();
    handle_events();
    wait_until_large_enough();
    if (deliver_keys(keyboard) || wait_ms <= 0) return;
    // Input that is no key (a resize, the rest of an escape sequence) does not end the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return;
        if (wait_for_events(true, std::chrono::duration_cast<std::chrono::nanoseconds>(left)))
            handle_events();
        wait_until_large_enough();
        if (deliver_keys(keyboard)) return;
    }
}

void TerminalHost::sleep_ms(double ms) {
    start();
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double, std::milli>(ms));
    for (;;) {
        handle_events();
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return;
        wait_for_events(false, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
    }
}

void TerminalHost::play_tone(double, double ms) {
    start();
    show_tone_cue(true);
    terminal_->update();
    pending_update_ = false;
    sleep_ms(ms);
    show_tone_cue(false);  // sent with the next update, so tones in a row show one steady cue
}

void TerminalHost::bell() {
    start();
    terminal_->bell();
    terminal_->update();
}

}  // namespace frontends
