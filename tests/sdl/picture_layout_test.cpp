// The window's picture drawn part by part: where it goes in the window, which parts of the
// screen image changed, and that redrawing only the window pixels of a changed part gives the
// same window as drawing it all.
#include "platform/frontends/sdl/picture_layout.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using frontends::Area;
using frontends::changed_areas;
using frontends::PictureLayout;

// Builds small images as flat, row-by-row pixel vectors and checks two things against them: the
// rectangles reported for changed pixels, and the pixels a layout draws into a window buffer.
// Tables of cases give expected rectangles worked out by hand. For drawing, one helper renders a
// complete window, and that buffer is either compared with a partly redrawn one or sampled at
// known positions. Random images come from generators with fixed seeds, so a failure repeats on
// the next run.
pc::Image image_of(int width, int height, std::uint32_t colour = 0x0000AA) {
    return {width, height,
            std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, colour)};
}

// Pixels lie row by row, so (x, y) is at y * width + x. There is no bounds check: an x past the
// width would land in the next row, so callers must stay inside the image.
void set(pc::Image& image, int x, int y, std::uint32_t colour) {
    image.pixels[static_cast<std::size_t>(y) * image.width + x] = colour;
}

TEST(ChangedAreas, FindTheChangedRowsAndColumns) {
    struct Change {
        int x, y;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
        // The limit on the number of areas. When the changes need more, a single rectangle around
        // all of them is expected instead of a cut-off list.
        int most;
        std::vector<Area> expected;
    };
    // Expected areas are {x, y, width, height} with both end pixels counted: (10,20) and (30,25)
    // give 30-10+1 = 21 columns and 25-20+1 = 6 rows. Distance between rows separates areas,
    // distance within a row does not, so pixels 0 and 639 of row 7 share one 640x1 area. In the
    // last case three areas exceed the limit of 2, and columns 5-100 and rows 0-100 give 96x101.
    const Case cases[] = {
        {"nothing", {}, 16, {}},
        {"one pixel", {{17, 5}}, 16, {{17, 5, 1, 1}}},
        {"the corners of the image", {{0, 0}, {639, 199}}, 16, {{0, 0, 1, 1}, {639, 199, 1, 1}}},
        {"two pixels a few rows apart, taken together",
         {{10, 20}, {30, 25}},
         16,
         {{10, 20, 21, 6}}},
        {"two pixels far apart", {{10, 20}, {30, 120}}, 16, {{10, 20, 1, 1}, {30, 120, 1, 1}}},
        {"a row's first and last pixel", {{0, 7}, {639, 7}}, 16, {{0, 7, 640, 1}}},
        {"more areas than asked for: one that holds them",
         {{5, 0}, {100, 50}, {7, 100}},
         2,
         {{5, 0, 96, 101}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pc::Image before = image_of(640, 200);
        pc::Image after = before;
        // The colour must differ from image_of's default, or the pixel would not count as changed.
        for (const Change& change : c.changes) set(after, change.x, change.y, 0xFFFF55);
        EXPECT_EQ(changed_areas(before, after, c.most), c.expected);
    }
}

TEST(ChangedAreas, AnImageOfAnotherSizeChangesWhole) {
    // The area has the new image's size, not the old one's, since it tells what must be drawn now.
    EXPECT_EQ(changed_areas(image_of(640, 200), image_of(320, 200)),
              (std::vector<Area>{{0, 0, 320, 200}}));
}

// The generator is taken by reference so that each call moves it on and successive images differ.
pc::Image random_image(int width, int height, std::mt19937& random) {
    // 0xFF55FF is left out on purpose: the redraw test paints its changes in it, so every painted
    // pixel really changes.
    static constexpr std::uint32_t colours[] = {0x000000, 0x0000AA, 0xAA5500, 0xFFFF55, 0xFFFFFF};
    pc::Image image = image_of(width, height);
    for (auto& pixel : image.pixels) pixel = colours[random() % 5];
    return image;
}

// The whole window drawn from `image`.
std::vector<std::uint32_t> whole_window(const PictureLayout& layout, const pc::Image& image) {
    // The buffer starts in a colour that is neither black nor in the test images, so a border
    // pixel that draw leaves unwritten fails a test expecting black.
    std::vector<std::uint32_t> window(
        static_cast<std::size_t>(layout.window_width()) * layout.window_height(), 0xDEAD00);
    layout.draw(image, layout.window(), window.data(), layout.window_width());
    return window;
}

TEST(PictureLayout, RedrawingTheWindowAreaOfAChangeGivesTheWholeNewPicture) {
    struct Case {
        const char* name;
        int window_w, window_h, image_w;
        bool aspect;
        int sharp_scale;
    };
    const Case cases[] = {
        {"80 columns at scale 2", 1280, 800, 640, false, 2},
        {"graphics at scale 3", 1920, 1200, 320, false, 3},
        {"a resized window, picture in the middle", 1500, 1000, 320, false, 2},
        {"a window smaller than the picture", 500, 300, 640, false, 1},
        {"a 4:3 window, not stretched", 1280, 960, 640, false, 2},
        {"4:3 stretched, 80 columns", 1280, 960, 640, true, 2},
        {"4:3 stretched, graphics, in a wide window", 1700, 900, 320, true, 2},
        {"4:3 stretched into a small window", 500, 420, 320, true, 1},
    };
    std::mt19937 random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureLayout layout(c.window_w, c.window_h, c.image_w, 200, c.aspect, c.sharp_scale);
        const pc::Image before = random_image(c.image_w, 200, random);
        // The first and last pixel, one inside, a character-sized block, a full row and a
        // three-pixel column over the full height: edges and long thin shapes are where rounding
        // to window pixels can miss some.
        const Area changes[] = {
            {0, 0, 1, 1},  {c.image_w - 1, 199, 1, 1}, {37, 93, 1, 1},
            {8, 24, 8, 8}, {0, 100, c.image_w, 1},     {c.image_w / 2, 0, 3, 200},
        };
        for (const Area& change : changes) {
            // Each change starts again from `before`, so a stale pixel can be traced to that
            // change alone.
            pc::Image after = before;
            for (int y = change.y; y < change.y + change.h; ++y)
                for (int x = change.x; x < change.x + change.w; ++x)
                    set(after, x, y, after.at(x, y) == 0xFF55FF ? 0x55FF55 : 0xFF55FF);
            // The window holds the old picture first, so whatever the partial redraw misses keeps
            // its old colour and shows up in the comparison.
            std::vector<std::uint32_t> window = whole_window(layout, before);
            // (Empty only where a shrunk picture shows none of the changed pixels.)
            const Area redrawn = layout.window_area(change);
            // The pointer is to the area's own top left pixel, but the row step stays the full
            // window width. An area at (20, 10) in a 1280-pixel-wide window starts at 10 * 1280 +
            // 20 = 12820.
            layout.draw(
                after, redrawn,
                window.data() + static_cast<std::size_t>(redrawn.y) * c.window_w + redrawn.x,
                c.window_w);
            const std::vector<std::uint32_t> expected = whole_window(layout, after);
            for (std::size_t i = 0; i < window.size(); ++i)
                if (window[i] != expected[i]) {
                    ADD_FAILURE() << "after a change at " << change.x << "," << change.y << " "
                                  << change.w << "x" << change.h << ", window pixel "
                                  << i % c.window_w << "," << i / c.window_w
                                  << " was left stale; redrawn " << redrawn.x << "," << redrawn.y
                                  << " " << redrawn.w << "x" << redrawn.h;
                    // Leaves only the pixel loop: one message per change is enough, and the
                    // remaining changes are still tried.
                    break;
                }
        }
    }
}

// The one rule for the picture's place, whichever way the window is drawn.
TEST(PictureLayout, ThePictureIsCentredAtTheLargestFittingScale) {
    struct Case {
        const char* name;
        int window_w, window_h, image_w;
        bool aspect;
        Area expected;
    };
    // The picture counts as 640x400 at scale 1 whatever the image width. In 1000x900 the width
    // holds it once and the height twice, so scale 1 is used, with margins (1000-640)/2 = 180 and
    // (900-400)/2 = 250. With 4:3 on, a height of 1080 gives a width of 1080*4/3 = 1440 and a left
    // margin of 240.
    const Case cases[] = {
        {"exact fit", 1280, 800, 640, false, {0, 0, 1280, 800}},
        {"taller window: centred vertically", 1280, 1024, 640, false, {0, 112, 1280, 800}},
        {"between scales: the smaller whole one", 1000, 900, 320, false, {180, 250, 640, 400}},
        {"smaller than the picture: shrunk to fit", 320, 400, 640, false, {0, 100, 320, 200}},
        {"4:3 stretched to the height", 1920, 1080, 320, true, {240, 0, 1440, 1080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PictureLayout(c.window_w, c.window_h, c.image_w, 200, c.aspect, 1).picture(),
                  c.expected);
    }
}

TEST(PictureLayout, AnIntegerScaleShowsEveryImagePixelAsABlock) {
    // 1500x1000 holds the 640x400 picture twice (1280x800), 110 and 100 pixels from the edges.
    const PictureLayout layout(1500, 1000, 320, 200, false, 1);
    EXPECT_EQ(layout.picture(), (Area{110, 100, 1280, 800}));
    // 320 image columns fill 1280 window columns, so each pixel is a 4x4 block and (5, 7) starts
    // 20 right and 28 down from the picture's corner.
    EXPECT_EQ(layout.window_area({5, 7, 1, 1}), (Area{110 + 20, 100 + 28, 4, 4}));
    std::mt19937 random(3);
    const pc::Image image = random_image(320, 200, random);
    const std::vector<std::uint32_t> window = whole_window(layout, image);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1500; ++x) {
            const bool inside = x >= 110 && x < 1390 && y >= 100 && y < 900;
            // Window coordinates are mapped back to the image only inside the picture; outside it
            // the subtraction could go negative or past the last pixel.
            const std::uint32_t expected = inside ? image.at((x - 110) / 4, (y - 100) / 4) : 0;
            ASSERT_EQ(window[static_cast<std::size_t>(y) * 1500 + x], expected)
                << "window pixel " << x << "," << y;
        }
}

TEST(PictureLayout, At4To3TheRowsAreStretchedSmoothlyAndKeepTheirColoursInside) {
    // 1280x960: the picture at scale 2 (1280x800) stretched to 960 rows. A row's colours show
    // unmixed away from the edges between image rows, and mixed at some of those edges.
    const PictureLayout layout(1280, 960, 320, 200, true, 2);
    EXPECT_EQ(layout.picture(), (Area{0, 0, 1280, 960}));
    // Black rows on both sides of the white one mean that any other colour in the window can only
    // come from mixing.
    pc::Image image = image_of(320, 200, 0x000000);
    for (int x = 0; x < 320; ++x) set(image, x, 100, 0xFFFFFF);  // one white row
    const std::vector<std::uint32_t> window = whole_window(layout, image);
    // Each image row has one colour throughout, so a single window column in the middle stands for
    // the whole row.
    const auto at = [&](int y) { return window[static_cast<std::size_t>(y) * 1280 + 640]; };
    EXPECT_EQ(at(482), 0xFFFFFFu);  // image row 100 covers window rows 480-484.8
    // Window row 470 falls in image row 97 (470/4.8 = 97.9) and row 490 in image row 102, both
    // clear of the white row and its mixed edges.
    EXPECT_EQ(at(470), 0x000000u);
    EXPECT_EQ(at(490), 0x000000u);
    int mixed = 0;
    // Counts the rows that are neither pure black nor pure white; repeating whole rows without
    // smoothing would give zero.
    for (int y = 470; y < 490; ++y) mixed += at(y) != 0 && at(y) != 0xFFFFFF;
    EXPECT_GT(mixed, 0);
}

}  // namespace
