/*
 * Carries keys, pauses and tones between a running program and the host. Polls, pauses and tones
 * first look for a signal that ends the run, so a program stops at its next such call. Pauses and
 * tones present the display before they block, then add their length to the course clock.
 */
#include "platform/pc/machine.h"

#include <algorithm>

#include "platform/pc/ending_signals.h"
#include "platform/pc/errors.h"
#include "platform/pc/text_snapshot.h"

namespace pc {

// Typed keys go before scripted ones: the script gives a key only when the buffer is empty and the
// host brought none.
std::optional<Key> Machine::poll_key() {
    end_run_if_signalled();
    if (keyboard.empty()) host_->collect_keys(keyboard, 0);
    if (auto key = keyboard.pop()) return key;
    if (!script_.done()) return script_.next();
    return std::nullopt;
}

void Machine::end_run_if_stopped() {
    end_run_if_signalled();
    host_->sleep_ms(0);  // the front end notes its own stop requests while it pumps events
}

void Machine::note_problem(const std::string& text) {
    constexpr std::size_t kMostProblems = 100;
    const std::string problem = problem_context_ ? problem_context_() + text : text;
    if (std::find(problems_.begin(), problems_.end(), problem) != problems_.end()) return;
    // The notice becomes entry 101; after that neither branch applies and new problems are
    // dropped.
    if (problems_.size() < kMostProblems)
        problems_.push_back(problem);
    else if (problems_.size() == kMostProblems)
        problems_.push_back("more problems were noted; only the first " +
                            std::to_string(kMostProblems) + " are listed");
}

void Machine::discard_keys() {
    host_->collect_keys(keyboard, 0);
    keyboard.discard();
}

Key Machine::wait_key() {
    if (key_wait_hook_) key_wait_hook_(*this);
    const int idle_wait_ms = host_->key_wait_idle_ms();
    for (;;) {
        if (auto key = poll_key()) return *key;
        if (!host_->interactive()) {
            throw KeysExhausted("the key script has no keys left, but the program \"" +
                                current_program_ +
                                "\" is waiting for a key; add the keys it needs to the script.\n"
                                "The screen at that moment:\n" +
                                text_snapshot(display));
        }
        host_->present(display);
        // The result is not examined here: the next `poll_key` takes any key that came, or checks
        // for a signal again after a timeout.
        host_->collect_keys(keyboard, idle_wait_ms);
    }
}

void Machine::count_pause(long steps) {
    if (steps > 0) pause_ms(static_cast<double>(steps) * step_ms_);
}

void Machine::pause_ms(double ms) {
    end_run_if_signalled();
    if (ms <= 0) return;
    host_->present(display);
    host_->sleep_ms(ms);
    clock_ms_ += ms;
}

void Machine::tone(double hz, double duration_ms) {
    end_run_if_signalled();
    // Recorded before the clock moves, so a tone after 500 ms of pauses starts at 500.
    sounds_.push_back({hz, duration_ms, clock_ms_});
    host_->present(display);
    host_->play_tone(hz, duration_ms);
    clock_ms_ += duration_ms;
}

void Machine::beep() {
    host_->bell();
    tone(800, 250);
}

std::optional<std::string> Machine::take_next_program() {
    auto next = std::move(next_program_);
    // A moved-from optional still holds a value; without the reset the next call would report a
    // program again.
    next_program_.reset();
    return next;
}

}  // namespace pc
