#include "driver/toml_text.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/pc/errors.h"

namespace driver {
namespace {

[[noreturn]] void refuse(const std::string& what, int line, const std::string& why) {
    throw pc::CourseDataError(what + ", line " + std::to_string(line) + ": " + why);
}

bool starts(const std::string& text, std::size_t at, const char* token) { return text.compare(at, std::strlen(token), token) == 0; }

// Non-ASCII characters may stand only inside strings and comments, and not where a
// multi-line string skips the blanks after a line-ending backslash.
void check_characters(const std::string& text, const std::string& what) {
    enum class In { code, comment, basic, literal, multi_basic, multi_literal } in = In::code;
    int line = 1;
    bool skipping = false;  // after a line-ending backslash in a multi-line basic string
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool non_ascii = static_cast<unsigned char>(c) >= 0x80;
        if (c == '\n') ++line;
        switch (in) {
        case In::code:
            if (non_ascii) refuse(what, line, "a character outside the ASCII set stands outside a string or comment");
            if (c == '#') in = In::comment;
            else if (starts(text, i, "\"\"\"")) in = In::multi_basic, i += 2;
            else if (starts(text, i, "'''")) in = In::multi_literal, i += 2;
            else if (c == '"') in = In::basic;
            else if (c == '\'') in = In::literal;
            break;
        case In::comment:
            if (c == '\n') in = In::code;
            break;
        case In::basic:
            if (c == '\\') ++i;
            else if (c == '"' || c == '\n') in = In::code;
            break;
        case In::literal:
            if (c == '\'' || c == '\n') in = In::code;
            break;
        case In::multi_basic:
            if (skipping) {
                if (non_ascii) refuse(what, line, "a character outside the ASCII set after a line-ending backslash");
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r') skipping = false;
            }
            if (c == '\\' && i + 1 < text.size()) {
                const char next = text[i + 1];
                if (static_cast<unsigned char>(next) >= 0x80) refuse(what, line, "a backslash before a character outside the ASCII set");
                if (next == ' ' || next == '\t' || next == '\n' || next == '\r') skipping = true;
                else ++i;
            } else if (starts(text, i, "\"\"\"")) {
                in = In::code;
                i += 2;
            }
            break;
        case In::multi_literal:
            if (starts(text, i, "'''")) in = In::code, i += 2;
            break;
        }
    }
}

}  // namespace

toml::table parse_toml_file(const std::filesystem::path& file, const std::string& what) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw pc::CourseDataError(what + " cannot be read; check its name and permissions");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    check_characters(text, what);
    try {
        return toml::parse(text, file.string());
    } catch (const toml::parse_error& error) {
        refuse(what, static_cast<int>(error.source().begin.line), std::string(error.description()));
    }
}

}  // namespace driver
