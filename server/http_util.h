// Small pieces of HTTP: form bodies, cookies, JSON strings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Percent-decoding of a form value ("+" is a blank); nullopt for a broken escape.
std::optional<std::string> percent_decode(std::string_view text);
// The fields of an application/x-www-form-urlencoded body; nullopt when one is broken.
std::optional<std::map<std::string, std::string>> parse_form(std::string_view body);
// The value of one cookie in a Cookie header.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name);
// A JSON string literal of UTF-8 text.
std::string json_string(std::string_view text);

}  // namespace server
