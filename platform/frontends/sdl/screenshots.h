// Where the window's screenshots go: the learner's data directory, one new file per shot.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/pc/render.h"

namespace frontends {

// $XDG_DATA_HOME/course/screenshots, or ~/.local/share/course/screenshots when XDG_DATA_HOME
// is unset or empty. `getenv` looks up an environment variable (nullopt when unset).
using EnvLookup = std::function<std::optional<std::string>(const char*)>;
std::filesystem::path screenshot_directory(const EnvLookup& getenv);

// "screenshot-YYYYMMDD-HHMMSS.png" in `dir` at local time `when`, with "-2", "-3", ... added
// when a file of that name is already there.
std::filesystem::path new_screenshot_file(const std::filesystem::path& dir,
                                          std::chrono::system_clock::time_point when);

// The picture as the window shows it at scale 1: every line of 80-column text twice, every
// pixel of 40-column text and graphics twice across and twice down (640x400 either way).
pc::Image monitor_picture(const pc::Image& screen);

// Writes `screen` as a monitor picture into a new file in `dir` (created when missing) and
// returns its path. Throws pc::CourseDataError when it cannot.
std::filesystem::path write_screenshot(const pc::Image& screen, const std::filesystem::path& dir);

}  // namespace frontends
