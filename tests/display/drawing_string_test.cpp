// Drawing strings: pen positions, the pen-up prefix, colours, named substrings and bad strings.
#include "platform/pc/drawing_string.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/pc/errors.h"
#include "tests/display/pixel_art.h"

namespace {

using display_test::pixels_of_colour;
using display_test::Rows;
using display_test::screen_rows;
using testing::HasSubstr;

// Each arrowhead starts and ends at its tip. From (100,100), H6 draws to (94,94), BD12 moves to
// (94,106) without drawing, and E6 draws back to (100,100).
const pc::DrawingStringNames kArrows = {{"RARROW$", "H6 BD12 E6"}, {"LARROW$", "E6 BD12 H6"}};

TEST(DrawingString, EveryCommandLeavesThePenAtItsFarPoint) {
    struct Case {
        const char* commands;
        int x, y;  // the pen afterwards, from (100, 100)
    };
    // A sign makes M relative: "M 5,6" goes to that point, "M+5,-3" moves from the present one. A
    // negative distance turns a direction round, so "u-5" goes down. The four-command case runs
    // (112,88), (152,88), (152,100), (102,100).
    const std::vector<Case> cases = {
        {"U10", 100, 90},
        {"D7", 100, 107},
        {"L3", 97, 100},
        {"R+40", 140, 100},
        {"E+12", 112, 88},
        {"F5", 105, 105},
        {"G4", 96, 104},
        {"H6", 94, 94},
        {"BM 33,141", 33, 141},
        {"M 5,6", 5, 6},
        {"M+5,-3", 105, 97},
        {"BM-10,+2", 90, 102},
        {"B D+5 B L+20", 80, 105},
        {"u-5", 100, 105},
        {"E+12 R+40 D+12 L+50", 102, 100},
        {"XRARROW$;", 100, 100},
        {"xlarrow$ ; R1", 101, 100},
        {"  ;;", 100, 100},
    };
    for (const Case& c : cases) {
        // A new screen for each case keeps a pen position or colour from reaching the next one.
        pc::GraphicsScreen screen;
        screen.set_pen(100, 100);
        pc::draw_string(screen, c.commands, kArrows);
        EXPECT_EQ(screen.pen_x(), c.x) << c.commands;
        EXPECT_EQ(screen.pen_y(), c.y) << c.commands;
    }
}

TEST(DrawingString, PenUpMovesDrawNothingAndOnlyTheNextMoveIsPenUp) {
    pc::GraphicsScreen screen;
    screen.set_pen(10, 10);
    pc::draw_string(screen, "B R5 D2");
    // R5 moves from (10,10) to (15,10) unseen, then D2 draws, its starting point included. Pixels
    // at x 10 to 14 would mean that B had been ignored.
    EXPECT_EQ(pixels_of_colour(screen, 3), "(15,10) (15,11) (15,12)");
}

TEST(DrawingString, TheRightArrowIsTwoStrokesFromItsTip) {
    pc::GraphicsScreen screen;
    screen.set_pen(274, 106);
    pc::draw_string(screen, "XRARROW$;", kArrows);
    // The window leaves one blank pixel on each side of the arrow, so a stroke drawn too long
    // would show.
    EXPECT_EQ(screen_rows(screen, 267, 99, 9, 15),
              (Rows{
                  "000000000",  // y 99
                  "030000000",  // the stroke up-left ends at (268, 100)
                  "003000000",
                  "000300000",
                  "000030000",
                  "000003000",
                  "000000300",
                  "000000030",  // the tip (274, 106)
                  "000000300",
                  "000003000",
                  "000030000",
                  "000300000",
                  "003000000",
                  "030000000",  // the stroke down-left ends at (268, 112)
                  "000000000",
              }));
}

TEST(DrawingString, TheColourHoldsForLaterStringsAndKeepsItsLowTwoBits) {
    pc::GraphicsScreen screen;
    screen.set_pen(0, 0);
    pc::draw_string(screen, "R1");  // before any C the colour is 3
    pc::draw_string(screen, "C1 R1");
    pc::draw_string(screen, "R1");
    // 6 is 110 in binary and its low two bits are 10, so the colour becomes 2.
    pc::draw_string(screen, "C6 R1");
    // Each one-pixel move draws both its end points, so every string overdraws the last pixel.
    EXPECT_EQ(screen_rows(screen, 0, 0, 5, 1), Rows{"31122"});
    EXPECT_EQ(screen.draw_colour(), 2);
}

TEST(DrawingString, VariantCsReturnArrowMovesTwiceThenDrawsToTheArrowhead) {
    pc::GraphicsScreen screen;
    screen.set_pen(313, 178);
    // The pen goes to (205,178), then (205,168), both unseen, and L24 draws to (181,168). The
    // arrowhead starts and ends there, so that is also where the pen stops.
    pc::draw_string(screen, "BL108 BU10 L24 XLARROW$;", kArrows);
    EXPECT_EQ(screen.pen_x(), 181);
    EXPECT_EQ(screen.pen_y(), 168);
    EXPECT_EQ(screen.pixel(205, 168), 3);
    EXPECT_EQ(screen.pixel(181, 168), 3);
    EXPECT_EQ(screen.pixel(187, 162), 3);  // the arrowhead's upper stroke ends 6 up-right
    EXPECT_EQ(screen.pixel(187, 174), 3);  // and its lower one 6 down-right
    EXPECT_EQ(screen.pixel(206, 168), 0);
    EXPECT_EQ(screen.pixel(205, 177), 0);  // the two moves drew nothing
}

// The first tread of the staircase: the parallelogram (33,141) (45,129) (85,129) (85,141),
// closed along y 141 back to x 35, filled from (67,130). Its left side is a diagonal that a
// four-connected fill cannot pass, and (34,141) lies outside.
TEST(DrawingString, TheStaircasesFirstTreadFillsWithoutLeaking) {
    pc::GraphicsScreen screen;
    pc::draw_string(screen, "BM 33,141");
    pc::draw_string(screen, "C3 E+12 R+40 D+12 L+50");
    EXPECT_EQ(screen.pen_x(), 35);
    EXPECT_EQ(screen.pen_y(), 141);
    // The fill starts at (35 + 32, 141 - 11) = (67,130), one row below the top edge, and leaves
    // the pen there.
    screen.flood_fill(screen.pen_x() + 32, screen.pen_y() - 11, 3, 3);
    EXPECT_EQ(screen.pen_x(), 67);
    EXPECT_EQ(screen.pen_y(), 130);

    pc::GraphicsScreen expected;
    for (int y = 129; y <= 141; ++y) {
        // The slanting side moves one pixel right for each row up: x 34 at y 140, x 45 at y 129.
        // The bottom row starts at 35 instead, where L+50 from x 85 ends.
        const int left = y == 141 ? 35 : 33 + (141 - y);
        for (int x = left; x <= 85; ++x) expected.set_pixel(x, y, 3);
    }
    // The slanting stroke's first point is drawn, while (34,141) beside it stays blank.
    expected.set_pixel(33, 141, 3);
    EXPECT_EQ(screen_rows(screen, 28, 125, 62, 20), screen_rows(expected, 28, 125, 62, 20));
    // The window above gives a readable picture on failure. This compares the whole screen, so a
    // fill that leaked beyond the window is caught too.
    EXPECT_EQ(pixels_of_colour(screen, 3), pixels_of_colour(expected, 3));
}

TEST(DrawingString, BadStringsAreErrorsNamingTheString) {
    struct Case {
        const char* commands;
        const char* problem;
    };
    // Positions count from 1 and include spaces, which puts Q at 4 in "U5 Q5". A named string
    // needs its closing semicolon even at the end of the commands and even when the name exists.
    const std::vector<Case> cases = {
        {"U5 Q5", "\"Q\" at position 4"},  {"U", "no number after \"U\""},
        {"C", "no number after \"C\""},    {"M10", "no \",\""},
        {"M10,", "no number after \"M\""}, {"XNOPE;", "\"NOPE\", which does not exist"},
        {"XRARROW$", "without the \";\""}, {"XLOOP;", "nested more than 16 deep"},
    };
    // LOOP calls itself, so only the limit on nesting ends it, with an error.
    const pc::DrawingStringNames names = {{"RARROW$", "H6 BD12 E6"}, {"LOOP", "R1 XLOOP;"}};
    for (const Case& c : cases) {
        pc::GraphicsScreen screen;
        try {
            pc::draw_string(screen, c.commands, names);
            ADD_FAILURE() << c.commands << " was accepted";
        } catch (const pc::CourseDataError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.problem)) << c.commands;
            EXPECT_THAT(error.what(), HasSubstr("drawing string \"")) << c.commands;
        }
    }
}

}  // namespace
