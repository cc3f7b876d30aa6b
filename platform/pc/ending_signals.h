// Ctrl-C, SIGTERM and SIGHUP end a course run cleanly: the handler only notes the signal,
// and the machine ends the run (pc::SessionEnded) at the next key poll, pause or tone, so
// the learner's progress, the printouts and the screen are looked after on the way out.
// A front end may install its own handlers while it runs (the terminal does) and give these
// back when it ends.
#pragma once

namespace pc {

// Installs the handlers for the run; a second signal while the first is on its way out ends
// the process at once (exit status 128 + the signal).
void watch_ending_signals();
// The signal that asked the run to end, or 0.
int ending_signal();
// Throws pc::SessionEnded when a signal asked the run to end.
void end_run_if_signalled();

}  // namespace pc
