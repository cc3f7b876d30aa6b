// The 8x8 character set made at build time from Debian's console font, and the glyphs that
// font lacks, which we drew.
#include "platform/pc/font8x8.h"

#include <gtest/gtest.h>

namespace {

// Turns a glyph into eight lines of text, so that a failed comparison prints as a picture. Each
// byte is one row from the top, and its highest bit is the leftmost pixel: 0x38 is 00111000 and
// gives "..###...".
std::vector<std::string> picture(const pc::Glyph8x8& glyph) {
    std::vector<std::string> rows;
    for (std::uint8_t row : glyph) {
        std::string line;
        for (int bit = 7; bit >= 0; --bit) line += (row >> bit) & 1 ? '#' : '.';
        rows.push_back(line);
    }
    return rows;
}

TEST(Font8x8, TheCharactersTheLessonsRelyOn) {
    struct Case {
        int code;
        std::vector<std::string> rows;
    };
    // The blocks must fill their cells to the edge so that neighbours join without a gap: 220 is
    // the lower half of 219 and 223 the upper half. Codes 0, 32 and 255 must stay blank.
    const std::vector<Case> cases = {
        {'A',
         {"..###...", ".##.##..", "##...##.", "#######.", "##...##.", "##...##.", "##...##.",
          "........"}},
        {219, std::vector<std::string>(8, "########")},  // full block
        {220,
         {"........", "........", "........", "........", "########", "########", "########",
          "########"}},
        {223,
         {"########", "########", "########", "########", "........", "........", "........",
          "........"}},
        {25,
         {"...##...", "...##...", "...##...", "...##...", ".######.", "..####..", "...##...",
          "........"}},
        {26,
         {"........", "...##...", "....##..", "#######.", "....##..", "...##...", "........",
          "........"}},
        {' ', std::vector<std::string>(8, "........")},
        {0, std::vector<std::string>(8, "........")},
        {255, std::vector<std::string>(8, "........")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture(pc::font8x8()[c.code]), c.rows) << "code " << c.code;
}

TEST(Font8x8, GlyphsTheConsoleFontLacksAreOurOwn) {
    EXPECT_EQ(
        picture(pc::font8x8()[16]),
        (std::vector<std::string>{"#.......", "###.....", "#####...", "#######.", "#####...",
                                  "###.....", "#.......", "........"}));  // right-pointing triangle
    EXPECT_EQ(picture(pc::font8x8()[236]),
              (std::vector<std::string>{"........", "........", ".######.", "##.##.##", "##.##.##",
                                        ".######.", "........", "........"}));  // infinity
    // These shapes are not compared. It is enough that at least one row has a pixel set, since lit
    // counts rows that are not zero.
    for (int code : {17, 158, 169, 239, 240}) {
        int lit = 0;
        for (std::uint8_t row : pc::font8x8()[code]) lit += row != 0;
        EXPECT_GT(lit, 0) << "code " << code << " has no glyph";
    }
}

TEST(Font8x8, EveryPrintableCharacterHasAGlyph) {
    // Runs from 1 to 254, because 0 and 255 are blank by design, as is the space skipped below.
    // The loop reports every empty code, not just the first.
    for (int code = 1; code < 255; ++code) {
        if (code == ' ') continue;
        int lit = 0;
        for (std::uint8_t row : pc::font8x8()[code]) lit += row != 0;
        EXPECT_GT(lit, 0) << "code " << code;
    }
}

}  // namespace
