// Reading TOML files safely. Debian's toml++ (3.3) misbehaves (undefined behaviour) on some
// non-ASCII characters where TOML allows none, so those are refused here, with the line,
// before the parser sees the text.
#pragma once

#include <filesystem>
#include <string>

#include <toml++/toml.h>

namespace driver {

// Parses a TOML file. Any problem is a pc::CourseDataError that starts with `what` (such as
// "course script x.toml") and names the line.
toml::table parse_toml_file(const std::filesystem::path& file, const std::string& what);

}  // namespace driver
