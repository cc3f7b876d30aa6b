// The 16 PC colours at each colour depth a terminal offers.
#include "platform/frontends/terminal/terminal_colours.h"

#include <gtest/gtest.h>

namespace {

using frontends::ColourDepth;
using frontends::terminal_colour;

TEST(TerminalColours, PcColoursInThe256ColourPaletteAreTheNearestFixedEntries) {
    // Worked out by hand from the cube levels 0, 95, 135, 175, 215, 255 and the grey ramp
    // 8 + 10n: 0xAA is nearest 175 in the cube, 0x55 nearest 95, and the greys 0x55 and 0xAA
    // are nearer the ramp's 88 and 168 than any cube grey.
    const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                              240, 63, 83, 87, 203, 207, 227, 231};
    for (int colour = 0; colour < 16; ++colour)
        EXPECT_EQ(terminal_colour(colour, ColourDepth::indexed256), expected[colour])
            << "PC colour " << colour;
}

TEST(TerminalColours, PaletteEntriesHaveTheStandardXtermValues) {
    EXPECT_EQ(frontends::xterm256_rgb(16), 0x000000u);
    EXPECT_EQ(frontends::xterm256_rgb(130), 0xAF5F00u);
    EXPECT_EQ(frontends::xterm256_rgb(231), 0xFFFFFFu);
    EXPECT_EQ(frontends::xterm256_rgb(232), 0x080808u);
    EXPECT_EQ(frontends::xterm256_rgb(255), 0xEEEEEEu);
    EXPECT_EQ(frontends::nearest_xterm256(0x5F87AF), 67);
}

TEST(TerminalColours, AnsiColoursFollowTheirOwnOrder) {
    // PC: black blue green cyan red magenta brown white; ANSI: black red green yellow blue
    // magenta cyan white.
    const int expected16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(terminal_colour(colour, ColourDepth::ansi16), expected16[colour])
            << "PC colour " << colour;
        EXPECT_EQ(terminal_colour(colour, ColourDepth::ansi8), expected16[colour] & 7)
            << "PC colour " << colour;
        EXPECT_EQ(frontends::needs_bold(colour, ColourDepth::ansi8), colour >= 8)
            << "PC colour " << colour;
        EXPECT_FALSE(frontends::needs_bold(colour, ColourDepth::ansi16));
    }
}

TEST(TerminalColours, DirectColourIsThePcColourItself) {
    EXPECT_EQ(terminal_colour(1, ColourDepth::direct), 0x0000AA);
    EXPECT_EQ(terminal_colour(6, ColourDepth::direct), 0xAA5500);
    EXPECT_EQ(terminal_colour(14, ColourDepth::direct), 0xFFFF55);
    // Numbers below 8 would be the terminal's themed ANSI colours.
    EXPECT_EQ(terminal_colour(0, ColourDepth::direct), 0x010101);
}

TEST(TerminalColours, MonochromeReversesLightBackgrounds) {
    EXPECT_TRUE(frontends::lighter_than(7, 0));
    EXPECT_FALSE(frontends::lighter_than(1, 15));
    EXPECT_EQ(terminal_colour(4, ColourDepth::monochrome), -1);
}

}  // namespace
