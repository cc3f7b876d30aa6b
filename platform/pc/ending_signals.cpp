/*
 * Splits ending a run into two steps: the handler only stores the signal number, and a later poll
 * from normal code turns it into an exception.
 */
#include "platform/pc/ending_signals.h"

#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/pc/errors.h"

namespace pc {
namespace {

volatile std::sig_atomic_t g_ending_signal = 0;

extern "C" void course_run_ending_signal(int signal_number) {
    // _exit may be called from a handler, unlike exit. The status uses the first signal: SIGINT
    // (2) then SIGTERM gives 130.
    if (g_ending_signal != 0) _exit(128 + g_ending_signal);
    g_ending_signal = signal_number;
}

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGINT:
            return "Ctrl-C (SIGINT)";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace

void watch_ending_signals() {
    struct sigaction action {};
    action.sa_handler = course_run_ending_signal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

int ending_signal() { return g_ending_signal; }

void end_run_if_signalled() {
    // The flag is not cleared, so each later call throws again.
    if (const int s = g_ending_signal) {
        throw SessionEnded(s, std::string("the run was stopped by ") + signal_name(s) +
                                  "; the learner's progress is kept from the start of this step");
    }
}

}  // namespace pc
