// Reading TOML files safely. Debian's toml++ (3.3) misbehaves (undefined behaviour) on some
// non-ASCII characters, so the parser is only ever given ASCII: text that is not all ASCII is
// first rewritten into an all-ASCII TOML text with the same meaning and the same line numbers.
#pragma once

#include <toml++/toml.h>

#include <filesystem>
#include <string>

namespace driver {

// Parses a TOML text; `source` names it in the parser's records. Any problem is a
// pc::CourseDataError that starts with `what` (such as "course script x.toml") and names the line.
toml::table parse_toml_text(const std::string& text, const std::string& source,
                            const std::string& what);

// Parses a TOML file, as parse_toml_text does.
toml::table parse_toml_file(const std::filesystem::path& file, const std::string& what);

}  // namespace driver
