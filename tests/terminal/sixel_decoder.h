// Reads sixel images back into pixels, the way a terminal paints them, so that a test can
// compare what the terminal front end sent with the screen it was meant to show.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/render.h"

namespace test_support {

// A pixel no sixel painted.
constexpr std::uint32_t kUnpainted = 0xFF000000;

// The 8-bit value a terminal makes of a sixel colour percentage.
inline int from_percent(int percent) { return (percent * 255 + 50) / 100; }

// What a sixel colour of `rgb` shows as: each channel rounded to a percentage and back.
inline std::uint32_t through_percent(std::uint32_t rgb) {
    auto round_trip = [rgb](int shift) {
        const int value = static_cast<int>((rgb >> shift) & 0xFF);
        return static_cast<std::uint32_t>(from_percent((value * 100 + 127) / 255)) << shift;
    };
    return round_trip(16) | round_trip(8) | round_trip(0);
}

// Decodes one sixel image: `data` starts at its DCS ("ESC P ... q") and runs to its end
// ("ESC \"). The image is as large as its raster attributes say; throws std::runtime_error on
// anything it cannot read, and when a sixel paints outside the raster.
inline pc::Image decode_sixels(std::string_view data) {
    if (data.substr(0, 2) != "\033P") throw std::runtime_error("no sixel image start (ESC P)");
    std::size_t pos = data.find('q');
    if (pos == std::string_view::npos) throw std::runtime_error("no sixel introducer 'q'");
    ++pos;
    auto number = [&]() {
        if (pos >= data.size() || data[pos] < '0' || data[pos] > '9')
            throw std::runtime_error("a number was expected at byte " + std::to_string(pos));
        int value = 0;
        while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9')
            value = value * 10 + (data[pos++] - '0');
        return value;
    };
    auto numbers = [&]() {
        std::vector<int> values{number()};
        while (pos < data.size() && data[pos] == ';') {
            ++pos;
            values.push_back(number());
        }
        return values;
    };

    pc::Image image;
    if (pos < data.size() && data[pos] == '"') {
        ++pos;
        const std::vector<int> raster = numbers();
        if (raster.size() != 4) throw std::runtime_error("raster attributes need 4 numbers");
        if (raster[0] != 1 || raster[1] != 1) throw std::runtime_error("pixels are not square");
        image.width = raster[2];
        image.height = raster[3];
    } else {
        throw std::runtime_error("no raster attributes");
    }
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, kUnpainted);

    std::map<int, std::uint32_t> colours;
    std::uint32_t colour = 0;
    int x = 0, band = 0;
    auto paint = [&](int bits, int count) {
        for (int i = 0; i < count; ++i, ++x)
            for (int dy = 0; dy < 6; ++dy) {
                if ((bits & (1 << dy)) == 0) continue;
                const int y = band * 6 + dy;
                if (x >= image.width || y >= image.height)
                    throw std::runtime_error("a sixel paints outside the raster at " +
                                             std::to_string(x) + "," + std::to_string(y));
                image.pixels[static_cast<std::size_t>(y) * image.width + x] = colour;
            }
    };
    while (pos < data.size()) {
        const char c = data[pos];
        if (c == '\033') {
            if (data.substr(pos, 2) != "\033\\") throw std::runtime_error("stray escape");
            return image;
        }
        if (c == '#') {
            ++pos;
            const std::vector<int> values = numbers();
            if (values.size() == 5) {
                if (values[1] != 2) throw std::runtime_error("only RGB colours are read");
                colours[values[0]] = static_cast<std::uint32_t>(from_percent(values[2])) << 16 |
                                     static_cast<std::uint32_t>(from_percent(values[3])) << 8 |
                                     static_cast<std::uint32_t>(from_percent(values[4]));
            } else if (values.size() == 1) {
                const auto it = colours.find(values[0]);
                if (it == colours.end())
                    throw std::runtime_error("colour " + std::to_string(values[0]) +
                                             " used before it was set");
                colour = it->second;
            } else {
                throw std::runtime_error("a colour takes 1 or 5 numbers");
            }
        } else if (c == '!') {
            ++pos;
            const int count = number();
            if (pos >= data.size() || data[pos] < '?' || data[pos] > '~')
                throw std::runtime_error("a repeat needs a sixel");
            paint(data[pos++] - '?', count);
        } else if (c == '$') {
            ++pos;
            x = 0;
        } else if (c == '-') {
            ++pos;
            x = 0;
            ++band;
        } else if (c >= '?' && c <= '~') {
            ++pos;
            paint(c - '?', 1);
        } else {
            throw std::runtime_error("unexpected byte " + std::to_string(int(c)) + " in sixels");
        }
    }
    throw std::runtime_error("the sixel image does not end (ESC \\)");
}

}  // namespace test_support
