// The terminal front end's signal handling. Ctrl-C, SIGTERM and SIGHUP are noted and wake
// the host, which ends the run with pc::SessionEnded at its next wait (a second one ends the
// program at once); SIGWINCH notes a resize; a crash or an exception nobody caught restores
// the terminal before the program goes, so that the message about it can be read. Signals
// are process-wide, so there is one terminal host, and one of these, at a time.
#pragma once

#include <csignal>
#include <string>

namespace frontends {

class TerminalSignals {
  public:
    // Sets up the wake-up pipe and remembers the handlers in force and the terminal modes of
    // `tty_fd`; installs nothing yet. Throws std::logic_error when another is alive and
    // pc::CourseDataError when the pipe cannot be made.
    explicit TerminalSignals(int tty_fd);
    // Puts back the handlers that were there before.
    ~TerminalSignals();
    TerminalSignals(const TerminalSignals&) = delete;
    TerminalSignals& operator=(const TerminalSignals&) = delete;

    // Called once the terminal is set up (the curses library installs handlers of its own
    // for some of these, which ours replace). `restore_bytes` put the terminal back as it
    // was; they are written from a handler, so they are kept as plain bytes.
    void install(const std::string& restore_bytes);

    // Clears the wake-up pipe and sets `resized` when the terminal changed size; throws
    // pc::SessionEnded when an ending signal came.
    void take_events(bool& resized);

    // Readable whenever a signal came; the host waits on it beside the terminal's input.
    int wake_fd() const;

  private:
    static void set_handler(int signal_number, void (*handler)(int), int flags);

    struct sigaction saved_[NSIG] = {};
    bool installed_ = false;
};

}  // namespace frontends
