// The headless front end: no window and no terminal. Keys come only from the key script,
// time is virtual (pauses and tones advance the machine's clock at once), and the screen is
// kept for snapshots. Used by tests, CI, benchmarks and unattended course runs.
#pragma once

#include "platform/pc/host.h"

namespace frontends {

class HeadlessHost final : public pc::Host {
  public:
    bool interactive() const override { return false; }
    void present(const pc::Display&) override {}
    void collect_keys(pc::Keyboard&, int) override {}
    void sleep_ms(double) override {}
    void play_tone(double, double) override {}
};

}  // namespace frontends
