// The graphics screen's lines, boxes and fills, against pixel sets worked out by hand from the
// way BASIC stepped its lines: from the upper end point down, the larger distance the major
// axis (y on a tie), a sum that starts at half the major distance, grows by the minor one at
// every point and steps the minor axis whenever it reaches the major distance.
#include <gtest/gtest.h>

#include "tests/display/pixel_art.h"

namespace {

using display_test::paint_rows;
using display_test::pixels_of_colour;
using display_test::Rows;
using display_test::screen_rows;

std::string line_pixels(int x1, int y1, int x2, int y2) {
    pc::GraphicsScreen screen;
    screen.line(x1, y1, x2, y2, 3);
    return pixels_of_colour(screen, 3);
}

TEST(Line, EveryOctantGivesTheStepsBasicTook) {
    struct Case {
        int x, y;              // the far end; the line starts at (20, 20)
        const char* expected;  // in reading order
    };
    const std::vector<Case> cases = {
        // x the major axis; each case lists its pixels in reading order
        {24, 22, "(20,20) (21,21) (22,21) (23,22) (24,22)"},
        {16, 22, "(20,20) (18,21) (19,21) (16,22) (17,22)"},
        {24, 18, "(24,18) (22,19) (23,19) (20,20) (21,20)"},  // walked from (24,18) down
        {16, 18, "(16,18) (17,19) (18,19) (19,20) (20,20)"},
        // y the major axis
        {22, 24, "(20,20) (21,21) (21,22) (22,23) (22,24)"},
        {18, 24, "(20,20) (19,21) (19,22) (18,23) (18,24)"},
        {22, 16, "(22,16) (21,17) (21,18) (20,19) (20,20)"},
        {18, 16, "(18,16) (19,17) (19,18) (20,19) (20,20)"},
        // straight and diagonal lines, and a single point
        {25, 20, "(20,20) (21,20) (22,20) (23,20) (24,20) (25,20)"},
        {20, 17, "(20,17) (20,18) (20,19) (20,20)"},
        {17, 23, "(20,20) (19,21) (18,22) (17,23)"},
        {20, 20, "(20,20)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line_pixels(20, 20, c.x, c.y), c.expected) << "to " << c.x << "," << c.y;
        EXPECT_EQ(line_pixels(c.x, c.y, 20, 20), c.expected) << "from " << c.x << "," << c.y;
    }
}

TEST(Line, AStepOfHalfAPixelGoesToTheLowerRow) {
    // At x 2 the true line is at y 0.5: the sum reaches the major distance there.
    EXPECT_EQ(line_pixels(0, 0, 4, 1), "(0,0) (1,0) (2,1) (3,1) (4,1)");
    EXPECT_EQ(line_pixels(4, 0, 0, 1), "(3,0) (4,0) (0,1) (1,1) (2,1)");
}

TEST(Line, EndsFarOffTheScreenAreHeldOnePixelBeyondIt) {
    // (0,0)-(640,2) is drawn as (0,0)-(320,2): its rows change at x 80 and 240, not at 160.
    pc::GraphicsScreen screen;
    screen.line(0, 0, 640, 2, 1);
    EXPECT_EQ(screen_rows(screen, 78, 0, 4, 3), (Rows{"1100", "0011", "0000"}));
    EXPECT_EQ(screen_rows(screen, 238, 0, 4, 3), (Rows{"0000", "1100", "0011"}));
    EXPECT_EQ(screen.pen_x(), 640);  // the pen keeps the point as given
    EXPECT_EQ(screen.pen_y(), 2);
}

TEST(Line, OnlyTheLowTwoBitsOfTheColourCount) {
    pc::GraphicsScreen screen;
    screen.line(0, 0, 0, 0, 7);
    screen.line(1, 0, 1, 0, 6);
    EXPECT_EQ(screen_rows(screen, 0, 0, 2, 1), Rows{"32"});
}

TEST(Box, OutlinesTheRectangleAndLeavesThePenAtTheSecondCorner) {
    pc::GraphicsScreen screen;
    screen.box(5, 4, 1, 1, 2);
    EXPECT_EQ(screen_rows(screen, 0, 0, 7, 6), (Rows{
                                                   "0000000",
                                                   "0222220",
                                                   "0200020",
                                                   "0200020",
                                                   "0222220",
                                                   "0000000",
                                               }));
    EXPECT_EQ(screen.pen_x(), 1);
    EXPECT_EQ(screen.pen_y(), 1);
}

TEST(FilledBox, FillsAndIsCutAtTheScreenEdge) {
    pc::GraphicsScreen screen;
    screen.filled_box(324, 176, 260, 88, 1);
    EXPECT_EQ(screen_rows(screen, 258, 86, 4, 4), (Rows{"0000", "0000", "0011", "0011"}));
    EXPECT_EQ(screen_rows(screen, 316, 175, 4, 3), (Rows{"1111", "1111", "0000"}));
    int painted = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) painted += screen.pixel(x, y) == 1;
    EXPECT_EQ(painted, 60 * 89);
    EXPECT_EQ(screen.pen_x(), 260);
    EXPECT_EQ(screen.pen_y(), 88);
}

TEST(FloodFill, SpreadsThroughEveryFourConnectedTurn) {
    pc::GraphicsScreen screen;
    const Rows shape = {
        "1111111111",  //
        "1000100001",  //
        "1010101101",  //
        "1010001001",  //
        "1011111011",  //
        "1000000010",  // the gap at the right end is closed only by a diagonal
        "1111111101",  //
    };
    paint_rows(screen, 0, 0, shape);
    screen.flood_fill(1, 1, 2, 1);
    EXPECT_EQ(screen_rows(screen, 0, 0, 11, 8), (Rows{
                                                    "11111111110",
                                                    "12221222210",
                                                    "12121211210",
                                                    "12122212210",
                                                    "12111112110",
                                                    "12222222100",
                                                    "11111111010",
                                                    "00000000000",
                                                }));
}

TEST(FloodFill, PaintsOverOtherColoursButStopsAtTheBorder) {
    pc::GraphicsScreen screen;
    screen.box(0, 0, 5, 4, 1);
    paint_rows(screen, 1, 1, {"2300", "0032", "3000"});
    screen.flood_fill(2, 2, 2, 1);
    EXPECT_EQ(screen_rows(screen, 0, 0, 7, 6), (Rows{
                                                   "1111110",
                                                   "1222210",
                                                   "1222210",
                                                   "1222210",
                                                   "1111110",
                                                   "0000000",
                                               }));
}

TEST(FloodFill, ASeedOnTheBorderOrOffTheScreenPaintsNothingButMovesThePen) {
    pc::GraphicsScreen screen;
    screen.box(0, 0, 5, 4, 3);
    const auto before = screen.pixels();
    screen.flood_fill(5, 2, 1, 3);
    EXPECT_EQ(screen.pixels(), before);
    EXPECT_EQ(screen.pen_x(), 5);
    screen.flood_fill(-1, 300, 1, 3);
    EXPECT_EQ(screen.pixels(), before);
    EXPECT_EQ(screen.pen_y(), 300);
}

TEST(FloodFill, FillsTheWholeEmptyScreen) {
    pc::GraphicsScreen screen;
    screen.flood_fill(160, 100, 3, 3);
    int painted = 0;
    for (auto value : screen.pixels()) painted += value == 3;
    EXPECT_EQ(painted, 320 * 200);
}

TEST(GraphicsScreen, ClearingPutsThePenBackAtTheCentre) {
    pc::GraphicsScreen screen;
    EXPECT_EQ(screen.pen_x(), 160);
    EXPECT_EQ(screen.pen_y(), 100);
    screen.line(1, 2, 3, 4, 1);
    screen.clear();
    EXPECT_EQ(screen.pen_x(), 160);
    EXPECT_EQ(screen.pen_y(), 100);
    EXPECT_EQ(pixels_of_colour(screen, 1), "");
}

}  // namespace
