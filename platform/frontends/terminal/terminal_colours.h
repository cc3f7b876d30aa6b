// The 16 PC colours as a terminal can show them.
#pragma once

#include <cstdint>

namespace frontends {

// How many colours the terminal can show, best first.
enum class ColourDepth {
    direct,      // any 24-bit colour: the PC colours exactly
    indexed256,  // the xterm 256-colour palette: the nearest fixed colour
    ansi16,      // the terminal's 16 ANSI colours
    ansi8,       // 8 ANSI colours; bright foregrounds shown bold
    monochrome,  // no colour: light on dark, or reversed
};

// The colour number a terminal of this depth takes for PC colour 0-15: 0xRRGGBB for direct
// colour, an index into the xterm 256-colour palette, an ANSI colour number (0-15; 0-7 for
// ansi8, with `needs_bold` telling the bright ones), or -1 for monochrome.
int terminal_colour(int pc_colour, ColourDepth depth);
bool needs_bold(int pc_colour, ColourDepth depth);

// The entry of the xterm 256-colour palette nearest to 0xRRGGBB, among the 240 entries that
// every such terminal shows alike (16-255: the 6x6x6 cube and the grey ramp).
int nearest_xterm256(std::uint32_t rgb);

// The 0xRRGGBB colour of xterm 256-colour palette entry 16-255.
std::uint32_t xterm256_rgb(int index);

// True when PC colour `background` is the lighter of the two (a monochrome terminal then
// shows the cell reversed).
bool lighter_than(int background, int foreground);

}  // namespace frontends
