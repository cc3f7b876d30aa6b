// Real-time pauses that keep their total length: when the program starts a pause right after
// the previous one ended (it did only a little work in between), the new pause is counted from
// where the previous one was due to end, so a run of short pauses (an animation) lasts as long
// as their lengths add up to, however late each single wake-up comes.
#pragma once

#include <chrono>
#include <optional>

namespace frontends {

using SteadyClock = std::chrono::steady_clock;

// Where a pause of `ms` that is asked for at `now` ends.
inline SteadyClock::time_point pause_deadline(
    SteadyClock::time_point now, std::optional<SteadyClock::time_point> previous_end, double ms,
    SteadyClock::duration slack = std::chrono::milliseconds(5)) {
    const bool follows_on = previous_end && now >= *previous_end && now - *previous_end <= slack;
    const SteadyClock::time_point start = follows_on ? *previous_end : now;
    return start + std::chrono::duration_cast<SteadyClock::duration>(
                       std::chrono::duration<double, std::milli>(ms));
}

}  // namespace frontends
