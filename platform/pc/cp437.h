// Code page 437: the PC text character set, and its mapping to Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The Unicode code point that shows PC character `code` (0 shows as a blank).
char32_t cp437_to_unicode(std::uint8_t code);

// The PC character for a Unicode code point, if code page 437 has it.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

// A string of PC characters as UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

// UTF-8 text as PC characters; nullopt names the first character outside code page 437
// through `bad_position` (byte offset in the UTF-8 text) when given.
std::optional<std::string> utf8_to_cp437(std::string_view utf8,
                                         std::size_t* bad_position = nullptr);

// Appends one code point to a UTF-8 string.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace pc
