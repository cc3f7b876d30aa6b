// The course's own words to the learner, apart from the lesson programs' screens: a welcome-back
// screen on resume, a notice when a printout is ready, and a closing screen at the end.
//
// The screens of our own are drawn on the emulated display and answered with the machine's
// key waits (so a key script can answer them too), and the course's screen is put back
// exactly as it was afterwards. One-line notices go to the front end (pc::Host::notice),
// which shows them outside the PC's screen. A run that is not shown to a person (the headless
// front end, a scripted learner) gets none of this unless asked, so that its screens and key
// scripts stay as they are.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace driver {

class LearnerNotices {
  public:
    // `echo`, when set, also gets every one-line notice (a front end with nowhere to show one).
    LearnerNotices(pc::Machine& machine, bool enabled, std::ostream* echo = nullptr)
        : machine_(machine), enabled_(enabled), echo_(echo) {}

    bool enabled() const { return enabled_; }

    // A one-line notice (UTF-8).
    void notice(const std::string& text);

    // Before a resumed course's first step: says where the course goes on and waits for the
    // space bar (go on) or F (start the course again). True when the learner chose F.
    bool welcome_back(const std::string& title, std::size_t step, std::size_t steps);

    // After the last step: the course is finished, and where this run's printouts went and
    // where printouts are kept; waits for a key.
    void closing(const std::string& title, const std::vector<std::string>& printouts,
                 const std::string& printout_place);

  private:
    // Shows `lines` (UTF-8) on a text screen of our own and waits until `accept` takes a key;
    // the course's screen is put back before it returns the key.
    template <typename Accept>
    pc::Key own_screen(const std::vector<std::string>& lines, Accept accept);

    pc::Machine& machine_;
    bool enabled_;
    std::ostream* echo_;
};

// UTF-8 text as PC characters, with '?' for any character the PC does not have.
std::string shown_on_pc(const std::string& utf8);

}  // namespace driver
