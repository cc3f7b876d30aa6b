/*
 * Carries signals from handlers, which may do very little, to the host's ordinary code. A handler
 * sets a flag in g_signals and writes a byte to a pipe; the host, waiting on wake_fd, then calls
 * take_events, which reports a resize or throws for an ending signal. Crashes and uncaught
 * exceptions skip the host and restore the terminal on the spot. The object must be constructed
 * while the terminal still has its original modes, and install called after the terminal is set
 * up.
 */
#include "platform/frontends/terminal/terminal_signals.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "platform/pc/errors.h"

namespace frontends {
namespace {

// What the signal handlers share with the host.
struct SignalState {
    int wake_read = -1;
    int wake_write = -1;
    // Zero means no signal yet. Once set it stays set until the object is destroyed, so every
    // later take_events throws again.
    volatile std::sig_atomic_t ending_signal = 0;
    volatile std::sig_atomic_t resized = 0;
    // For restoring the terminal from a handler, where only plain system calls are safe.
    int tty_fd = -1;
    termios saved_modes{};
    bool have_saved_modes = false;
    // A fixed buffer, as a handler must not allocate memory or touch a std::string.
    char restore[512] = {};
    std::size_t restore_length = 0;
};
// Global because a signal handler gets only the signal number, with no pointer to an object.
SignalState g_signals;
bool g_host_alive = false;
std::terminate_handler g_previous_terminate = nullptr;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The pipe does not block: when it is full the byte is dropped, which loses nothing, as the read
// end is then readable already.
void wake_up() {
    const char byte = 1;
    [[maybe_unused]] const auto written = write(g_signals.wake_write, &byte, 1);
}

// Usable before install as well: the length is then 0 and only the saved modes are put back.
void restore_terminal_now() {
    if (g_signals.restore_length > 0) {
        [[maybe_unused]] const auto written =
            write(g_signals.tty_fd, g_signals.restore, g_signals.restore_length);
    }
    if (g_signals.have_saved_modes) tcsetattr(g_signals.tty_fd, TCSANOW, &g_signals.saved_modes);
}

extern "C" void on_ending_signal(int signal_number) {
    // A second request while the first is still on its way out ends the program at once.
    if (g_signals.ending_signal != 0) {
        restore_terminal_now();
        // The shell's convention for a death by signal: SIGINT is 2, so the exit status is 130.
        // The first signal's number is used, not the second's.
        _exit(128 + g_signals.ending_signal);
    }
    g_signals.ending_signal = signal_number;
    wake_up();
}

extern "C" void on_resize_signal(int) {
    g_signals.resized = 1;
    wake_up();
}

extern "C" void on_fatal_signal(int signal_number) {
    restore_terminal_now();
    // The signal is blocked while its handler runs, so the raised one waits until this returns and
    // then ends the program by the default action. The parent process thus sees the real signal as
    // the cause.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// An exception nobody caught: the terminal first, so that the message about it can be read.
[[noreturn]] void on_terminate() {
    restore_terminal_now();
    // The abort that follows raises SIGABRT, whose handler would write these bytes again, after
    // the message; a length of 0 prevents that.
    g_signals.restore_length = 0;
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

std::string ending_message(int signal_number) {
    switch (signal_number) {
        case SIGINT:
            return "the run was stopped with Ctrl-C";
        case SIGHUP:
            return "the terminal was closed (SIGHUP), so the run stopped";
        case SIGTERM:
            return "the run was stopped by SIGTERM";
        default:
            return "the run was stopped by signal " + std::to_string(signal_number);
    }
}

}  // namespace

TerminalSignals::TerminalSignals(int tty_fd) {
    if (g_host_alive) throw std::logic_error("only one terminal host can run at a time");
    int fds[2];
    // take_events reads until the pipe is empty, which would hang on a blocking pipe; O_CLOEXEC
    // keeps both ends out of programs started from this one.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw pc::CourseDataError("the terminal front end cannot set up its signal handling");
    g_signals = SignalState{};
    g_signals.wake_read = fds[0];
    g_signals.wake_write = fds[1];
    g_signals.tty_fd = tty_fd;
    g_signals.have_saved_modes = tcgetattr(tty_fd, &g_signals.saved_modes) == 0;
    // With a null new action, sigaction only reports the handler in force and changes nothing.
    for (int s : kEndingSignals) sigaction(s, nullptr, &saved_[s]);
    for (int s : kFatalSignals) sigaction(s, nullptr, &saved_[s]);
    sigaction(SIGWINCH, nullptr, &saved_[SIGWINCH]);
    g_host_alive = true;
}

TerminalSignals::~TerminalSignals() {
    // The old handlers come back before the pipe is closed, or a signal in between would write to
    // a closed descriptor.
    for (int s : kEndingSignals) sigaction(s, &saved_[s], nullptr);
    for (int s : kFatalSignals) sigaction(s, &saved_[s], nullptr);
    sigaction(SIGWINCH, &saved_[SIGWINCH], nullptr);
    if (installed_) std::set_terminate(g_previous_terminate);
    close(g_signals.wake_read);
    close(g_signals.wake_write);
    g_signals = SignalState{};
    g_host_alive = false;
}

void TerminalSignals::install(const std::string& restore_bytes) {
    // Bytes past the buffer's 512 are not kept.
    const std::size_t length = std::min(restore_bytes.size(), sizeof g_signals.restore);
    std::memcpy(g_signals.restore, restore_bytes.data(), length);
    g_signals.restore_length = length;
    // Without SA_RESTART, an ending signal makes a blocking wait return with EINTR. A resize does
    // restart interrupted calls where the system allows it.
    for (int s : kEndingSignals) set_handler(s, on_ending_signal, 0);
    for (int s : kFatalSignals) set_handler(s, on_fatal_signal, SA_RESETHAND);
    set_handler(SIGWINCH, on_resize_signal, SA_RESTART);
    g_previous_terminate = std::set_terminate(on_terminate);
    installed_ = true;
}

void TerminalSignals::take_events(bool& resized) {
    char buffer[64];
    // The pipe is emptied before the flags are read. A signal arriving in between leaves a byte
    // for the next wait; in the opposite order its byte could be swallowed with its flag unseen.
    while (read(g_signals.wake_read, buffer, sizeof buffer) > 0) {
    }
    if (g_signals.resized != 0) {
        g_signals.resized = 0;
        // Only ever set to true here; the caller clears it.
        resized = true;
    }
    if (const int s = g_signals.ending_signal; s != 0) throw pc::SessionEnded(s, ending_message(s));
}

int TerminalSignals::wake_fd() const { return g_signals.wake_read; }

void TerminalSignals::set_handler(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

}  // namespace frontends
