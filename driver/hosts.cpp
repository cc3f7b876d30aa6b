/*
 * Chooses and creates the front end in which a course is shown. Build flags decide which front
 * ends exist, and available_frontends turns them into names that the rest of the code can ask
 * about. make_host creates the one that is named; for `auto` it tries a window first and then the
 * terminal, and never picks headless by itself.
 */
#include "driver/hosts.h"

#include <unistd.h>

#include <cstdlib>
#include <ostream>

#include "platform/frontends/headless/headless_host.h"
#ifdef COURSE_FRONTEND_TERMINAL
#include "platform/frontends/terminal/terminal_host.h"
#endif
#ifdef COURSE_FRONTEND_SDL
#include "platform/frontends/sdl/sdl_host.h"
#endif
#include "platform/pc/errors.h"

namespace driver {
namespace {

// Tells only that a display is named, not that it can be reached; make_host finds that out by
// trying.
bool display_present() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}
// Both ends are needed, so a run with its output sent to a file does not count.
bool on_a_terminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// Asking the list spares the `auto` code its own #ifdefs.
bool built(const std::string& name) {
    for (const auto& frontend : available_frontends())
        if (frontend == name) return true;
    return false;
}

}  // namespace

std::vector<std::string> available_frontends() {
    std::vector<std::string> names;
#ifdef COURSE_FRONTEND_SDL
    names.push_back("sdl");
#endif
#ifdef COURSE_FRONTEND_TERMINAL
    names.push_back("terminal");
#endif
    // Part of every build, so the list is never empty.
    names.push_back("headless");
    return names;
}

std::unique_ptr<pc::Host> make_host(const std::string& requested, const HostOptions& options,
                                    std::ostream* said) {
    std::string name = requested;
    if (name == "auto") {
        bool window_failed = false;
        if (display_present() && built("sdl")) {
            try {
                // Called without `said`, so the choice is announced once, and only after the
                // window has been made.
                auto window = make_host("sdl", options);
                if (said) *said << "course: the course is shown in a window\n";
                return window;
            } catch (const pc::CourseDataError&) {
                window_failed = true;  // a display that cannot be reached: the terminal, quietly
            }
        }
        // Only the name is changed here; the terminal block below creates the host. built() makes
        // sure that this block was compiled in.
        if (on_a_terminal() && built("terminal")) {
            name = "terminal";
            if (said)
                *said << "course: the course is shown in this terminal ("
                      << (window_failed ? "no window could be opened on the display"
                                        : "there is no display for a window")
                      << "; --frontend chooses)\n";
        } else
            throw pc::CourseDataError(
                "no front end can show the course here (no window display and no terminal); "
                "run it with --frontend headless --keys FILE");
    }
    if (name == "headless") return std::make_unique<frontends::HeadlessHost>();
#ifdef COURSE_FRONTEND_TERMINAL
    if (name == "terminal") {
        frontends::TerminalOptions terminal;
        const auto graphics = frontends::parse_graphics_choice(options.terminal_graphics);
        if (!graphics)
            throw pc::CourseDataError("the terminal graphics \"" + options.terminal_graphics +
                                      "\" are not known; choose auto, sixels, kitty, iterm or "
                                      "symbols");
        terminal.graphics = *graphics;
        terminal.spaced_letters = options.spaced_letters;
        return std::make_unique<frontends::TerminalHost>(terminal);
    }
#endif
#ifdef COURSE_FRONTEND_SDL
    if (name == "sdl") {
        frontends::SdlOptions window;
        window.scale = options.scale;
        window.aspect = options.aspect;
        return std::make_unique<frontends::SdlHost>(window);
    }
#endif
    // Reached by an unknown name and by one left out of the build: without SDL, `sdl` may be
    // answered with "terminal, headless".
    std::string choices;
    for (const auto& frontend : available_frontends())
        choices += (choices.empty() ? "" : ", ") + frontend;
    throw pc::CourseDataError("the front end \"" + name +
                              "\" is not available in this build; choose one of: " + choices);
}

}  // namespace driver
