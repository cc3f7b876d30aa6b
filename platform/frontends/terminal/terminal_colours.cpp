#include "platform/frontends/terminal/terminal_colours.h"

#include <array>

#include "platform/pc/render.h"

namespace frontends {
namespace {

// ANSI colour numbers run black, red, green, yellow, blue, magenta, cyan, white; the PC's
// run black, blue, green, cyan, red, magenta, brown, white.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Levels of the colour cube of the 256-colour palette.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

int distance(std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
        const int d = channel(a, shift) - channel(b, shift);
        sum += d * d;
    }
    return sum;
}

int brightness(std::uint32_t rgb) {
    return 299 * channel(rgb, 16) + 587 * channel(rgb, 8) + 114 * channel(rgb, 0);
}

}  // namespace

std::uint32_t xterm256_rgb(int index) {
    if (index >= 232) {
        const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    const int cube = index - 16;
    return static_cast<std::uint32_t>(kCubeLevels[cube / 36] << 16 |
                                      kCubeLevels[cube / 6 % 6] << 8 | kCubeLevels[cube % 6]);
}

int nearest_xterm256(std::uint32_t rgb) {
    int best = 16;
    for (int index = 17; index < 256; ++index)
        if (distance(xterm256_rgb(index), rgb) < distance(xterm256_rgb(best), rgb)) best = index;
    return best;
}

int terminal_colour(int pc_colour, ColourDepth depth) {
    pc_colour &= 15;
    switch (depth) {
        case ColourDepth::direct: {
            // The curses library sends colour numbers below 8 as the terminal's own ANSI
            // colours, which themes change; black goes out as a black it cannot touch.
            const std::uint32_t rgb = pc::pc_colour_rgb(pc_colour);
            return rgb == 0 ? 0x010101 : static_cast<int>(rgb);
        }
        case ColourDepth::indexed256: {
            static const auto table = [] {
                std::array<int, 16> t{};
                for (int c = 0; c < 16; ++c) t[c] = nearest_xterm256(pc::pc_colour_rgb(c));
                return t;
            }();
            return table[pc_colour];
        }
        case ColourDepth::ansi16:
            return kAnsiOfPc[pc_colour & 7] + (pc_colour & 8);
        case ColourDepth::ansi8:
            return kAnsiOfPc[pc_colour & 7];
        case ColourDepth::monochrome:
            return -1;
    }
    return -1;
}

bool needs_bold(int pc_colour, ColourDepth depth) {
    return depth == ColourDepth::ansi8 && (pc_colour & 8) != 0;
}

bool lighter_than(int background, int foreground) {
    return brightness(pc::pc_colour_rgb(background)) > brightness(pc::pc_colour_rgb(foreground));
}

}  // namespace frontends
