// The boundary between the emulated PC and the front end that shows it to the learner.
//
// A host presents the display, delivers the learner's keys, sleeps and sounds tones. The
// machine calls it at every key wait, pause and tone, so module code stays straight-line.
#pragma once

#include <optional>
#include <string>

#include "platform/pc/display.h"
#include "platform/pc/keyboard.h"

namespace pc {

class Host {
  public:
    virtual ~Host() = default;

    // True when a person (or the terminal) can still type keys. The headless host is not
    // interactive: once its key script is used up, a key wait is an error.
    virtual bool interactive() const = 0;

    // Shows the display as it now stands. Hosts redraw only what changed since the last call.
    virtual void present(const Display& display) = 0;

    // Moves every key the learner has typed into the keyboard buffer. With `wait_ms` > 0 and
    // no key typed yet it first waits, idle, until a key comes or `wait_ms` have passed
    // (other events on the way, such as a resized window, do not end the wait).
    virtual void collect_keys(Keyboard& keyboard, int wait_ms) = 0;

    // Waits `ms` milliseconds of real time (a virtual host returns at once), pumping events.
    virtual void sleep_ms(double ms) = 0;

    // Sounds a tone of `hz` for `ms` milliseconds and returns when it has been played.
    // A host without sound waits for the tone's length instead.
    virtual void play_tone(double hz, double ms) = 0;

    // The terminal bell or the speaker's beep; the machine handles its length.
    virtual void bell() {}

    // How long one idle wait for a key may last before the machine looks again for a signal
    // that ends the run and presents the display. A host that is woken by everything that
    // can end a key wait (a key, or the end of the learner's session) may wait far longer.
    virtual int key_wait_idle_ms() const { return 100; }

    // A short word from the course itself to the learner (UTF-8, one line): where a printout
    // or a screenshot went. It is shown outside the PC's screen (the window's title, the
    // terminal's rows below the screen) and never touches the PC's pixels or cells, so the
    // lesson programs' screens stay as they are. A front end with nowhere to show it ignores it.
    virtual void notice(const std::string& text) { (void)text; }
};

}  // namespace pc
