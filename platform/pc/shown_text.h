// Course data in messages: names and strings from the course disk, the course script or the
// course state, written so that a terminal shows them as the PC did and acts on none of them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pc {

// Code page 437 bytes as UTF-8; the control codes 0-31 and 127 are written as "<code N>",
// so a NUL cannot cut a message short and an escape byte cannot reach the terminal.
std::string shown(std::string_view cp437);
// The same in double quotes.
std::string quoted_text(std::string_view cp437);
// Text that should be UTF-8 (the course script's own words, host paths): control characters
// (C0, DEL, C1) as "<code N>", a byte that is not part of well-formed UTF-8 as "<byte N>".
std::string shown_utf8(std::string_view utf8);
// The same in double quotes.
std::string quoted_utf8(std::string_view utf8);
// A path of the host's file system, as shown_utf8 shows it.
std::string shown_path(const std::filesystem::path& path);

}  // namespace pc
