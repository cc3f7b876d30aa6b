// The terminal front end: the course in a text terminal, locally or over SSH.
//
// The display is drawn as 80 x 25 character cells in the middle of the terminal (a 40-column
// cell takes two terminal columns), the rest of the terminal in the PC's border colour. The
// graphics screen is a picture where the terminal shows pixels (sixels, kitty, iTerm2; see
// terminal_images.h), sent again only when it changed; elsewhere it is drawn with block
// symbols, its text as the characters themselves. Only cells that changed are sent. Keys typed are
// decoded into PC key values; waits are idle. While the terminal is smaller than 80 x 25 it shows a
// message instead and the course waits; keys typed then are dropped, so that none moves the course
// on unseen, and the screen (its picture too) comes back when the terminal is large enough again.
// Notices from the course (where a printout went) show for a while in the row below the screen,
// which a picture never covers, or in the terminal's title when there is no such row. The beep is
// the terminal bell; a tone, which a terminal cannot sound, takes its time and shows a note sign
// beside the screen when there is room. Ctrl-C, SIGTERM and SIGHUP end the run with
// pc::SessionEnded at the next wait; the terminal is restored on every way out.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/frontends/terminal/terminal_colours.h"
#include "platform/frontends/terminal/terminal_frame.h"
#include "platform/frontends/terminal/terminal_images.h"
#include "platform/pc/host.h"

namespace frontends {

class CursesTerminal;
class TerminalSignals;

struct TerminalOptions {
    // The terminal's descriptors; -1: the program's own terminal (standard input and output
    // when they are one, else /dev/tty). Descriptors given here stay open.
    int input_fd = -1;
    int output_fd = -1;
    std::string type;  // terminal type; empty: $TERM
    // How the graphics screen is shown: as pixels where the terminal can (automatic: where it
    // is known to), else in block symbols.
    GraphicsChoice graphics = GraphicsChoice::automatic;
    // 40-column letters as narrow letters with a blank after each, for a terminal whose font
    // has no fullwidth letters (they show as empty boxes there); the Linux console always.
    bool spaced_letters = false;
};

class TerminalHost final : public pc::Host {
  public:
    static constexpr int required_rows = TermFrame::rows;
    static constexpr int required_columns = TermFrame::columns;

    // Finds the terminal; throws pc::CourseDataError when there is none. The host takes the
    // terminal over at its first call, so that messages written before that stay readable.
    explicit TerminalHost(const TerminalOptions& options = {});
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    bool interactive() const override { return true; }
    void present(const pc::Display& display) override;
    void collect_keys(pc::Keyboard& keyboard, int wait_ms) override;
    void sleep_ms(double ms) override;
    void play_tone(double hz, double ms) override;
    void bell() override;
    // Shown in the terminal's rows below the screen when there are any, else in its title.
    void notice(const std::string& text) override;

    // The colours the terminal shows (it is taken over first, if not yet).
    ColourDepth colour_depth();
    // How it shows the graphics screen (it is taken over first, if not yet).
    TerminalGraphics graphics();

  private:
    void start();
    void handle_events();
    bool wait_for_events(bool with_input, std::optional<std::chrono::nanoseconds> timeout);
    bool too_small() const;
    void wait_until_large_enough();
    void show_too_small();
    void draw(const TermFrame& frame);
    void show_tone_cue(bool on);
    void show_notice();
    void drop_notice_when_old();
    bool deliver_keys(pc::Keyboard& keyboard);
    CellPixels picture_cell() const;
    bool picture_fits(CellPixels cell) const;
    bool show_as_picture(const pc::Display& display);
    void show_picture_again();
    void send(const std::string& bytes);

    int input_fd_ = -1;
    int output_fd_ = -1;
    int owned_fd_ = -1;
    std::string type_;
    GraphicsChoice graphics_choice_;
    bool spaced_letters_;
    std::unique_ptr<TerminalImages> images_;  // none: the graphics screen in symbols
    std::unique_ptr<TerminalSignals> signals_;
    std::unique_ptr<CursesTerminal> terminal_;
    FrameComposer composer_;
    std::optional<TermFrame> shown_;              // what the terminal shows now
    const pc::Display* shown_display_ = nullptr;  // the display and revision it shows
    std::uint64_t shown_revision_ = 0;
    bool repaint_ = true;          // the next draw repaints the whole terminal
    bool pending_update_ = false;  // drawn into the screen but not yet sent
    bool tone_cue_ = false;
    bool too_small_shown_ = false;       // the too-small message is on the terminal
    std::optional<std::string> notice_;  // the course's word to the learner, while it shows
    std::chrono::steady_clock::time_point notice_until_;
    bool notice_in_title_ = false;
};

}  // namespace frontends
