/*
 * Rewrites text for messages so that control codes come out as readable marks. shown converts code
 * page 437 byte by byte, while shown_utf8 steps through its input by sequences, using utf8_length
 * to tell those it may copy from stray bytes. The other public functions wrap these two.
 */
#include "platform/pc/shown_text.h"

#include "platform/pc/cp437.h"

namespace pc {
namespace {

void append_code(std::string& out, const char* kind, unsigned value) {
    out += "<";
    out += kind;
    out += " " + std::to_string(value) + ">";
}

// The length of the well-formed UTF-8 sequence at byte i, 0 when there is none.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    // Bytes 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms,
    // and from 0xF5 up the code point would be too large.
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
    if (length == 0 || i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (length == 3 &&
        ((lead == 0xE0 && byte(i + 1) < 0xA0) || (lead == 0xED && byte(i + 1) >= 0xA0)))
        return 0;
    // After 0xF0, a second byte below 0x90 would encode something under U+10000, which fits in
    // three bytes; 0xF4 0x90 would already be U+110000.
    if (length == 4 &&
        ((lead == 0xF0 && byte(i + 1) < 0x90) || (lead == 0xF4 && byte(i + 1) >= 0x90)))
        return 0;
    return length;
}

}  // namespace

std::string shown(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127)
            append_code(out, "code", code);
        else
            append_utf8(out, cp437_to_unicode(code));
    }
    return out;
}

std::string quoted_text(std::string_view cp437) { return "\"" + shown(cp437) + "\""; }

std::string shown_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8_length(text, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        if (length == 0) {
            append_code(out, "byte", lead);
            // Only the bad byte is skipped, so that good text right after it survives: 0xE2
            // followed by "A" gives "<byte 226>A".
            ++i;
            continue;
        }
        // In UTF-8 the C1 controls are 0xC2 and a second byte equal to the code point, so that
        // byte is the number to show: U+009B becomes "<code 155>".
        const bool c1 =
            length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (lead < 32 || lead == 127)
            append_code(out, "code", lead);
        else if (c1)
            append_code(out, "code", static_cast<unsigned char>(text[i + 1]));
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace pc

namespace pc {

std::string quoted_utf8(std::string_view utf8) { return "\"" + shown_utf8(utf8) + "\""; }

std::string shown_path(const std::filesystem::path& path) { return shown_utf8(path.native()); }

}  // namespace pc
