#include "driver/toml_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "platform/pc/errors.h"

namespace driver {
namespace {

[[noreturn]] void refuse(const std::string& what, int line, const std::string& why) {
    throw pc::CourseDataError(what + ", line " + std::to_string(line) + ": " + why);
}

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

bool starts(const std::string& text, std::size_t at, const char* token) {
    return text.compare(at, std::strlen(token), token) == 0;
}

// How many times `quote` stands in a row from `at`.
std::size_t run_of(const std::string& text, std::size_t at, char quote) {
    std::size_t n = 0;
    while (at + n < text.size() && text[at + n] == quote) ++n;
    return n;
}

// Reads the UTF-8 character whose first byte is text[at]; `length` is set to its byte count.
// Anything that is not well-formed UTF-8 (a stray byte, a cut sequence, an overlong form, a
// surrogate, a value past U+10FFFF) is refused.
char32_t decode_utf8(const std::string& text, std::size_t at, std::size_t& length,
                     const std::string& what, int line) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const auto refuse_bytes = [&] {
        refuse(what, line, "the text is not valid UTF-8; save the file as UTF-8");
    };
    const unsigned lead = byte(0);
    char32_t code = 0, smallest = 0;
    if (lead >= 0xC0 && lead < 0xE0) {
        length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        refuse_bytes();
    }
    if (at + length > text.size()) refuse_bytes();
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) refuse_bytes();
        code = (code << 6) | (byte(k) & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) refuse_bytes();
    return code;
}

// Writes a character as the TOML escape that means it (\uXXXX or \UXXXXXXXX).
void append_escape(std::string& out, char32_t code) {
    static const char digits[] = "0123456789ABCDEF";
    const int width = code > 0xFFFF ? 8 : 4;
    out += code > 0xFFFF ? "\\U" : "\\u";
    for (int shift = 4 * (width - 1); shift >= 0; shift -= 4) out += digits[(code >> shift) & 0xF];
}

// Rewrites a TOML text so that it holds only ASCII and means the same. Debian's toml++ (3.3)
// runs into undefined behaviour when its whitespace test meets some non-ASCII characters, and
// the places where the parser makes that test cannot be told from outside with certainty, so
// the parser is never given a non-ASCII character: in basic strings each one becomes its \u
// escape, literal strings become basic strings with the same content, comments lose them.
// Outside strings and comments TOML allows none, which is refused with the line. Lines keep
// their numbers, so the parser's own error messages name the right line.
class AsciiRewrite {
  public:
    AsciiRewrite(const std::string& text, const std::string& what) : text_(text), what_(what) {}

    std::string run() {
        out_.reserve(text_.size());
        if (starts(text_, 0, "\xEF\xBB\xBF")) i_ = 3;  // a byte-order mark, as some editors write
        while (i_ < text_.size()) {
            const char c = text_[i_];
            switch (in_) {
                case In::code:
                    code(c);
                    break;
                case In::comment:
                    comment(c);
                    break;
                case In::basic:
                    basic(c);
                    break;
                case In::literal:
                    literal(c);
                    break;
                case In::multi_basic:
                    multi_basic(c);
                    break;
                case In::multi_literal:
                    multi_literal(c);
                    break;
            }
        }
        return out_;
    }

  private:
    enum class In { code, comment, basic, literal, multi_basic, multi_literal };

    void code(char c) {
        if (!is_ascii(c))
            refuse(what_, line_,
                   "a character outside the ASCII set stands outside a string or comment");
        if (c == '#') {
            in_ = In::comment;
        } else if (c == '"') {
            if (starts(text_, i_, "\"\"\"")) return open(In::multi_basic, "\"\"\"", 3);
            in_ = In::basic;
        } else if (c == '\'') {
            if (starts(text_, i_, "'''")) return open(In::multi_literal, "\"\"\"", 3);
            return open(In::literal, "\"", 1);
        }
        copy();
    }

    void comment(char c) {
        if (c == '\n') in_ = In::code;
        if (is_ascii(c)) return copy();
        std::size_t length = 0;
        decode_utf8(text_, i_, length, what_, line_);
        out_ += '?';
        i_ += length;
    }

    void basic(char c) {
        if (c == '\\') return escape_sequence();
        if (c == '"' || c == '\n') in_ = In::code;
        copy_escaping_non_ascii();
    }

    void multi_basic(char c) {
        if (c == '\\') return escape_sequence();
        if (c == '"' && run_of(text_, i_, '"') >= 3) return close('"');
        copy_escaping_non_ascii();
    }

    // A literal string is written as a basic string, so its backslashes and double quotes
    // are escaped; its single quotes stand for themselves.
    void literal(char c) {
        if (c == '\'') return open(In::code, "\"", 1);
        if (c == '\n') in_ = In::code;
        literal_character(c);
    }

    void multi_literal(char c) {
        if (c == '\'' && run_of(text_, i_, '\'') >= 3) return close('\'');
        literal_character(c);
    }

    void literal_character(char c) {
        if (c == '\\' || c == '"') {
            out_ += '\\';
            out_ += c;
            ++i_;
        } else {
            copy_escaping_non_ascii();
        }
    }

    // An escape in a basic string is copied whole; a backslash before a non-ASCII character
    // is no escape TOML knows.
    void escape_sequence() {
        if (i_ + 1 < text_.size() && !is_ascii(text_[i_ + 1]))
            refuse(what_, line_, "a backslash before a character outside the ASCII set");
        copy();
        if (i_ < text_.size()) copy();
    }

    // A multi-line string ends at its first three quotes, unless more follow: up to two
    // quotes before the last three still belong to the string.
    void close(char quote) {
        const std::size_t run = std::min<std::size_t>(run_of(text_, i_, quote), 5);
        out_.append(run - 3, quote);
        out_ += "\"\"\"";
        i_ += run;
        in_ = In::code;
    }

    void open(In state, const char* written, std::size_t read) {
        out_ += written;
        i_ += read;
        in_ = state;
    }

    void copy() {
        if (text_[i_] == '\n') ++line_;
        out_ += text_[i_++];
    }

    void copy_escaping_non_ascii() {
        if (is_ascii(text_[i_])) return copy();
        std::size_t length = 0;
        append_escape(out_, decode_utf8(text_, i_, length, what_, line_));
        i_ += length;
    }

    const std::string& text_;
    const std::string& what_;
    std::string out_;
    std::size_t i_ = 0;
    int line_ = 1;
    In in_ = In::code;
};

}  // namespace

toml::table parse_toml_text(const std::string& text, const std::string& source,
                            const std::string& what) {
    // Text that is all ASCII goes to the parser as it is (the rewrite would give the same
    // meaning), without the blanks at its end (the blocks a progress file is filled to).
    unsigned char any = 0;
    for (const char c : text) any |= static_cast<unsigned char>(c);
    std::string ascii;
    std::string_view parsed;
    if (any < 0x80) {
        parsed = text;
        while (!parsed.empty() && (parsed.back() == ' ' || parsed.back() == '\n'))
            parsed.remove_suffix(1);
    } else {
        ascii = AsciiRewrite(text, what).run();
        parsed = ascii;
    }
    try {
        return toml::parse(parsed, source);
    } catch (const toml::parse_error& error) {
        refuse(what, static_cast<int>(error.source().begin.line), std::string(error.description()));
    }
}

toml::table parse_toml_file(const std::filesystem::path& file, const std::string& what) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw pc::CourseDataError(what + " cannot be read; check its name and permissions");
    std::ostringstream text;
    text << in.rdbuf();
    return parse_toml_text(text.str(), file.string(), what);
}

}  // namespace driver
