/*
 * Builds a test name in one left-to-right pass that joins the words it finds with "_"; a text that
 * yields no word is spelled byte by byte in hex.
 */
#include "tests/support/case_names.h"

#include <cctype>

namespace test_support {

std::string case_name(std::string_view text) {
    if (text.empty()) return "empty";
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    std::string name;
    auto word = [&name](std::string_view w) {
        if (!name.empty()) name += '_';
        name += w;
    };
    if (text.front() == ' ') word("blank");
    for (std::size_t i = 0; i < text.size();) {
        if (alnum(text[i])) {
            const std::size_t start = i;
            while (i < text.size() && alnum(text[i])) ++i;
            word(text.substr(start, i - start));
        } else {
            // Only the next character counts, so "3-4" gives 3_minus_4; any other "-" just
            // separates words.
            if (text[i] == '-' && i + 1 < text.size() &&
                std::isdigit(static_cast<unsigned char>(text[i + 1])))
                word("minus");
            ++i;
        }
    }
    // Without the size check a single blank would give blank_blank.
    if (text.size() > 1 && text.back() == ' ') word("blank");
    if (name.empty()) {  // only signs: their codes
        static constexpr char hex[] = "0123456789abcdef";
        // "+-" becomes x2b_x2d.
        for (unsigned char c : text) word(std::string{'x', hex[c >> 4], hex[c & 15]});
    }
    return name;
}

}  // namespace test_support
