// The front ends the `course` command can run a course in.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/host.h"

namespace driver {

struct HostOptions {
    int scale = 2;        // window front end: integer scale
    bool aspect = false;  // window front end: stretch to 4:3
    // terminal front end: how the graphics screen is shown (auto, sixels, kitty, iterm, symbols)
    std::string terminal_graphics = "auto";
    bool spaced_letters = false;  // terminal front end: 40-column letters narrow, spaced out
};

// The names of the front ends built into this program, in order of preference for `auto`.
std::vector<std::string> available_frontends();

// The front end `name` ("headless", "terminal", "sdl", or "auto": a window when a display is
// present, else the terminal). Throws pc::CourseDataError when it cannot start here. For
// "auto" it says once on `said`, when given, which one it chose and why.
std::unique_ptr<pc::Host> make_host(const std::string& name, const HostOptions& options,
                                    std::ostream* said = nullptr);

}  // namespace driver
