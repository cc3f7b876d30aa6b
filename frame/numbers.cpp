/*
 * Turns course text into numbers: numeric_value copies the number at the start of a text into a
 * plain string for strtod, and round_whole makes it whole, so " 2.5x" becomes 2.5 and then 2.
 */
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "frame/course_state.h"

namespace frame {

double numeric_value(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        number += text[i++], digits = true;
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            number += text[i++], digits = true;
    }
    // Without a digit before or after the point, as in "-" or ".", the text counts as 0.
    if (!digits) return 0;
    if (i < text.size() && std::strchr("EeDd", text[i]) != nullptr) {
        std::size_t j = i + 1;
        // strtod knows no "D" exponent, so each letter becomes "e": "12D3" is read as 12e3.
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        bool exponent_digits = false;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            exponent += text[j++], exponent_digits = true;
        // A letter without digits after it is dropped: "5E+" gives 5.
        if (exponent_digits) number += exponent;
    }
    const double value = std::strtod(number.c_str(), nullptr);
    // A number too large for a double, such as "1E999", comes back as infinity and counts as 0.
    return std::isfinite(value) ? value : 0;
}

long round_whole(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<long>(std::nearbyint(value));  // default rounding mode: halves to even
}

}  // namespace frame
