#include "driver/base64.h"

#include "platform/pc/errors.h"

namespace driver {

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    append_base64(out, bytes.data(), bytes.size());
    return out;
}

void append_base64(std::string& out, const std::uint8_t* bytes, std::size_t size) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4, '=');
    char* to = out.data() + start;
    const std::uint8_t* from = bytes;
    std::size_t left = size;
    for (; left >= 3; left -= 3, from += 3, to += 4) {
        const unsigned n = (from[0] << 16) | (from[1] << 8) | from[2];
        to[0] = digits[(n >> 18) & 63];
        to[1] = digits[(n >> 12) & 63];
        to[2] = digits[(n >> 6) & 63];
        to[3] = digits[n & 63];
    }
    if (left > 0) {  // one or two bytes at the end; the rest of the four stays '='
        const unsigned n = (from[0] << 16) | (left == 2 ? from[1] << 8 : 0);
        to[0] = digits[(n >> 18) & 63];
        to[1] = digits[(n >> 12) & 63];
        if (left == 2) to[2] = digits[(n >> 6) & 63];
    }
}

std::vector<std::uint8_t> base64_decode(const std::string& text, const std::string& what) {
    std::vector<std::uint8_t> out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=')
            break;
        else
            throw pc::CourseDataError(what + " is not base64");
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace driver
