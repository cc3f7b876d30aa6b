#include "driver/hosts.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/frontends/headless/headless_host.h"
#include "platform/pc/errors.h"

namespace driver {
namespace {

bool display_present() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }
bool on_a_terminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool built(const std::string& name) {
    for (const auto& frontend : available_frontends())
        if (frontend == name) return true;
    return false;
}

}  // namespace

std::vector<std::string> available_frontends() { return {"headless"}; }

std::unique_ptr<pc::Host> make_host(const std::string& requested, const HostOptions&) {
    std::string name = requested;
    if (name == "auto") {
        if (display_present() && built("sdl"))
            name = "sdl";
        else if (on_a_terminal() && built("terminal"))
            name = "terminal";
        else
            throw pc::CourseDataError(
                "no front end can show the course here (no window display and no terminal); "
                "run it with --frontend headless --keys FILE");
    }
    if (name == "headless") return std::make_unique<frontends::HeadlessHost>();
    throw pc::CourseDataError("the front end \"" + name + "\" is not available in this build; choose one of: headless");
}

}  // namespace driver
