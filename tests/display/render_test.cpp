// The display as the monitor showed it: colours, palettes, golden images of each screen
// mode, and PNG files.
#include "platform/pc/render.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/frontends/headless/png.h"
#include "platform/pc/errors.h"
#include "tests/display/golden_image.h"
#include "tests/support/lesson_fixture.h"

namespace {

TEST(Colours, TheSixteenPcColoursWithBrownForSix) {
    // Bits 4, 2 and 1 of a colour number each add 0xAA of red, green and blue, and bit 8 adds 0x55
    // to all three: 12 is 0xFF5555. Colour 6 is the exception, with its green lowered from 0xAA to
    // 0x55.
    const std::vector<std::uint32_t> expected = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    for (int colour = 0; colour < 16; ++colour)
        EXPECT_EQ(pc::pc_colour_rgb(colour), expected[colour]) << "colour " << colour;
}

TEST(Colours, GraphicsPixelsShowTheBackgroundOrThePalettesColours) {
    struct Case {
        int value, background, palette, colour;
    };
    // Only the low two bits of the value count, and only the lowest bit of the palette. A value of
    // 0 shows the background; the others show 2 * value + palette bit, so value 7 counts as 3 and
    // gives 7 in palette 1, while value 4 counts as 0 and gives the background, 12.
    const std::vector<Case> cases = {
        {0, 9, 0, 9}, {0, 15, 1, 15}, {1, 0, 0, 2}, {2, 0, 0, 4},  // green, red,
        {3, 0, 0, 6}, {1, 0, 1, 3},   {2, 0, 1, 5}, {3, 0, 1, 7},  // brown; cyan, magenta, white
        {3, 0, 4, 6}, {1, 0, 7, 3},   {7, 0, 1, 7}, {4, 12, 0, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::graphics_pixel_colour(c.value, c.background, c.palette), c.colour)
            << "value " << c.value << " background " << c.background << " palette " << c.palette;
}

struct Screens : testing::Test, test_support::LessonFixture {
    pc::Display& display() { return machine.display; }
    // Renders the display as it stands and fails with the comparison's own message, which is empty
    // on a match. The failure does not stop the test, so a loop over several images still reaches
    // the later ones.
    void expect_golden(const std::string& name, bool cursor = true) {
        const std::string problem =
            display_test::compare_with_golden(pc::render_display(display(), cursor), name);
        EXPECT_TRUE(problem.empty()) << problem;
    }
};

TEST_F(Screens, EightyColumnTextWithBlocksArrowsAndTheCursor) {
    display().set_mode(pc::ScreenMode::text80, true);
    display().set_background(1);
    display().set_foreground(15);
    display().clear();
    display().locate(1, 1);
    display().print("Introduce Yourself and Your Company");
    display().set_foreground(14);
    display().set_background(4);
    display().locate(3, 10);
    // The escapes are single-byte character codes. A hex escape in C++ takes in every hex digit
    // that follows, so each one here ends at a backslash, a space or the closing quote; a letter
    // such as A placed right after one would change the code.
    display().print("\xDB\xDC\xDF \x19\x1A \xC9\xCD\xBB");
    display().set_foreground(2);
    display().set_background(0);
    display().locate(25, 76);
    display().print("End");
    // Printing moves the cursor, so it is put in its final place after the last text.
    display().locate(12, 40);
    display().set_cursor_visible(true);
    display().set_cursor_shape(6, 7);
    expect_golden("text80");
}

TEST_F(Screens, FortyColumnTextWithABlockCursor) {
    display().set_mode(pc::ScreenMode::text40, true);
    display().set_foreground(11);
    display().set_background(0);
    display().clear();
    display().locate(2, 3);
    display().print("Ask Conversational Questions");
    display().locate(4, 3);
    display().set_cursor_visible(true);
    // Starting at 1 instead of 6 makes the cursor a tall block, where the 80-column image has a
    // low bar.
    display().set_cursor_shape(1, 7);
    expect_golden("text40");
}

TEST_F(Screens, GraphicsInBothPalettesOnAColouredBackground) {
    for (int palette : {0, 1}) {
        display().set_mode(pc::ScreenMode::graphics, false);
        // The second round reuses the same display, so the first round's drawing has to be wiped
        // before the next image.
        display().clear();
        pc::GraphicsScreen& g = display().graphics();
        g.set_background(1);
        g.set_palette(palette);
        // Corners may come in any order: this box covers x 32 to 182 and y 142 to 182.
        g.filled_box(32, 182, 182, 142, 1);
        g.box(86, 141, 236, 101, 2);
        g.line(0, 0, 319, 199, 3);
        // Text on the graphics screen takes its colour from this memory byte, so a poke between
        // two prints changes the colour in the middle of a line. The second print carries on where
        // the first one stopped.
        display().poke(pc::kGraphicsTextColourAddress, 3);
        display().locate(2, 4);
        display().print("Introduce");
        display().poke(pc::kGraphicsTextColourAddress, 2);
        display().print(" Yourself");
        expect_golden("graphics_palette_" + std::to_string(palette));
    }
}

TEST(Png, SavedImagesReadBackTheSame) {
    test_support::TempDir dir;
    // The width and height differ, so swapping them would be noticed, and 0x123456 is none of the
    // sixteen PC colours, so the file has to keep full RGB values.
    pc::Image image{3, 2, {0x000000, 0xAA5500, 0xFFFFFF, 0x5555FF, 0x00AA00, 0x123456}};
    frontends::save_png(image, dir.path() / "small.png");
    const pc::Image back = frontends::load_png(dir.path() / "small.png");
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, image.pixels);
}

TEST(Png, TheDisplaysImageHasTheSizeOfItsMode) {
    test_support::TempDir dir;
    // A new display starts in text mode, whose image is 640 pixels wide: 80 columns of 8.
    pc::Display display;
    frontends::save_display_png(display, dir.path() / "text.png");
    EXPECT_EQ(frontends::load_png(dir.path() / "text.png").width, 640);
    display.set_mode(pc::ScreenMode::graphics, true);
    frontends::save_display_png(display, dir.path() / "graphics.png");
    const pc::Image graphics = frontends::load_png(dir.path() / "graphics.png");
    EXPECT_EQ(graphics.width, 320);
    EXPECT_EQ(graphics.height, 200);
}

TEST(Png, FilesThatCannotBeWrittenOrReadAreErrorsNamingThem) {
    test_support::TempDir dir;
    // The parent directory does not exist, and saving must report that rather than create it.
    const auto nowhere = dir.path() / "no-such-directory" / "x.png";
    EXPECT_THROW(frontends::save_png(pc::Image{1, 1, {0}}, nowhere), pc::CourseDataError);
    dir.write("not.png", std::string("text"));
    try {
        frontends::load_png(dir.path() / "not.png");
        ADD_FAILURE() << "a text file was read as a PNG";
    } catch (const pc::CourseDataError& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("not.png"));
    }
}

// The snapshots' writer keeps what it made for each band of the screen from one file to the
// next: every file of a run of changing screens must still show exactly the rendered screen.
TEST(Png, EverySnapshotOfAChangingScreenReadsBackAsTheRenderedScreen) {
    test_support::TempDir dir;
    pc::Display display;
    // One writer serves every step, because what it keeps between files is the thing under test; a
    // new writer for each step would have nothing old to show by mistake.
    frontends::DisplayPngWriter writer;
    struct Step {
        const char* what;
        std::function<void(pc::Display&)> change;
    };
    // The steps build on each other, each changing the display the one before it left, so their
    // order matters. They range from no change at all, through a single character or pixel, to a
    // new mode with another image size.
    const std::vector<Step> steps = {
        {"a blank 80-column screen", [](pc::Display&) {}},
        {"text in bright colours on every background",
         [](pc::Display& d) {
             // The foreground runs through 0 to 15 while the background goes 1 to 7 and then 0,
             // twice over, so each of the eight backgrounds appears on two rows.
             for (int row = 1; row <= 16; ++row) {
                 d.set_foreground(row - 1);
                 d.set_background(row % 8);
                 d.locate(row, 1 + row);
                 d.print("Ask open questions \xDB\xB1\xC9\xCD");
             }
         }},
        {"the same screen again", [](pc::Display&) {}},
        {"one character typed on row 5", [](pc::Display& d) { d.locate(5, 70), d.print("x"); }},
        {"the cursor shown",
         [](pc::Display& d) { d.set_cursor_visible(true), d.set_cursor_shape(6, 7); }},
        {"the cursor moved to another row", [](pc::Display& d) { d.locate(20, 3); }},
        {"the cursor as a block", [](pc::Display& d) { d.set_cursor_shape(0, 7); }},
        {"another page shown", [](pc::Display& d) { d.set_pages(0, 1); }},
        {"40 columns",
         [](pc::Display& d) { d.set_mode(pc::ScreenMode::text40, true), d.print("Hi"); }},
        {"the graphics screen with lines and text",
         [](pc::Display& d) {
             d.set_mode(pc::ScreenMode::graphics, true);
             d.graphics().line(0, 0, 319, 199, 3);
             d.graphics().filled_box(10, 100, 200, 150, 1);
             d.poke(pc::kGraphicsTextColourAddress, 2);
             d.locate(3, 5);
             d.print("Introduce Yourself");
         }},
        {"only the palette changed", [](pc::Display& d) { d.graphics().set_palette(0); }},
        {"only the background changed", [](pc::Display& d) { d.graphics().set_background(9); }},
        {"one pixel changed", [](pc::Display& d) { d.graphics().set_pixel(319, 199, 2); }},
        {"back to 80-column text",
         [](pc::Display& d) { d.set_mode(pc::ScreenMode::text80, true); }},
    };
    int n = 0;
    for (const Step& step : steps) {
        step.change(display);
        // Each step gets its own numbered file, so no snapshot overwrites an earlier one.
        const auto file = dir.path() / (std::to_string(++n) + ".png");
        writer.write(display, file);
        // The expected image is rendered straight from the display, without the writer, so it
        // cannot share a stale band with the file.
        const pc::Image expected = pc::render_display(display);
        const pc::Image shown = frontends::load_png(file);
        EXPECT_EQ(shown.width, expected.width) << step.what;
        EXPECT_EQ(shown.height, expected.height) << step.what;
        // Comparing inside EXPECT_TRUE keeps a failure down to the step's name instead of printing
        // pixel values.
        EXPECT_TRUE(shown.pixels == expected.pixels) << step.what << ": the PNG shows other pixels";
        // A writer that starts afresh makes the same file: nothing kept leaks into it.
        EXPECT_TRUE(frontends::DisplayPngWriter().encode(display) == writer.encode(display))
            << step.what;
    }
}

}  // namespace
