/*
 * Converts bytes to base64 text and back. The encoder turns each three bytes into four digits and
 * pads the last group with '='; the decoder gathers six bits a character and stops at the first
 * '='. Both work from the one digit string, so they cannot disagree.
 */
#include "driver/base64.h"

#include <array>

#include "platform/pc/errors.h"

namespace driver {
namespace {

const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    append_base64(out, bytes.data(), bytes.size());
    return out;
}

void append_base64(std::string& out, const std::uint8_t* bytes, std::size_t size) {
    const std::size_t start = out.size();
    // Rounds up to whole groups, so 4 bytes get 8 characters. Filling with '=' first means that
    // the padding needs no code of its own.
    out.resize(start + (size + 2) / 3 * 4, '=');
    char* to = out.data() + start;
    const std::uint8_t* from = bytes;
    std::size_t left = size;
    for (; left >= 3; left -= 3, from += 3, to += 4) {
        const unsigned n = (from[0] << 16) | (from[1] << 8) | from[2];
        to[0] = kDigits[(n >> 18) & 63];
        to[1] = kDigits[(n >> 12) & 63];
        to[2] = kDigits[(n >> 6) & 63];
        to[3] = kDigits[n & 63];
    }
    // The single byte 77 gives the digits 19 and 16, so the group is "TQ==".
    if (left > 0) {  // one or two bytes at the end; the rest of the four stays '='
        const unsigned n = (from[0] << 16) | (left == 2 ? from[1] << 8 : 0);
        to[0] = kDigits[(n >> 18) & 63];
        to[1] = kDigits[(n >> 12) & 63];
        if (left == 2) to[2] = kDigits[(n >> 6) & 63];
    }
}

std::vector<std::uint8_t> base64_decode(const std::string& text, const std::string& what) {
    // Each character's six bits; 64 for '=' (the end), 65 for a character that is no digit.
    static const auto values = [] {
        std::array<std::uint8_t, 256> v{};
        v.fill(65);
        for (std::uint8_t i = 0; i < 64; ++i) v[static_cast<unsigned char>(kDigits[i])] = i;
        v['='] = 64;
        return v;
    }();
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const std::uint8_t value = values[static_cast<unsigned char>(c)];
        if (value == 64) break;
        if (value == 65) throw pc::CourseDataError(what + " is not base64");
        buffer = (buffer << 6) | value;
        bits += 6;
        // For "TQ==" the buffer is 1232 after 12 bits; shifted right by 4 it gives 77. The 4 bits
        // left over are dropped at the end.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace driver
