/*
 * Turns a course state into one JSON object. frame::for_each_field hands the fields to a
 * JsonWriter, which appends a key and a value for each to a single string; course_state_json then
 * adds the closing brace. Text is converted from code page 437 to UTF-8 before it is escaped.
 */
#include "driver/state_json.h"

#include <cmath>
#include <cstdio>

#include "driver/base64.h"
#include "platform/pc/cp437.h"

namespace driver {
namespace {

std::string quoted(const std::string& cp437_text) {
    std::string out = "\"";
    for (char c : pc::cp437_to_utf8(cp437_text)) {
        // Unsigned, since the bytes of a multi-byte UTF-8 character are negative in a signed char
        // and would pass for control characters below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

struct JsonWriter {
    std::string out = "{";
    bool first = true;
    void key(const char* name) {
        out += first ? "\n  \"" : ",\n  \"";
        first = false;
        out += name;
        out += "\": ";
    }
    void number(const char* name, const frame::Number& value) {
        key(name);
        char text[32];
        // JSON has no NaN or infinity, so these become null. Whole numbers below 1e9 in size print
        // in full; the rest keep nine significant digits: 2.5 stays 2.5, 1234567891 becomes
        // 1.23456789e+09.
        if (!std::isfinite(value))
            std::snprintf(text, sizeof text, "null");
        else if (value == std::floor(value) && std::fabs(value) < 1e9)
            std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
        else
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        out += text;
    }
    void text(const char* name, const frame::Text& value) {
        key(name);
        out += quoted(value);
    }
    void list(const char* name, const frame::List& value) {
        key(name);
        out += "[";
        for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + quoted(value[i]);
        out += "]";
    }
    void picture(const char* name, const frame::Picture& value) {
        key(name);
        out += "\"" + base64_encode(value) + "\"";
    }
};

}  // namespace

std::string course_state_json(const frame::CourseState& state) {
    JsonWriter writer;
    frame::for_each_field(state, writer);
    return writer.out + "\n}\n";
}

}  // namespace driver
