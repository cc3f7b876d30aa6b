// The picture sequence: the moving picture's twelve steps, the pictures of both variants, the
// text parts with their markers above 128 and ">", the slots' sizes, and loading before the
// quit test.
#include "modules/picture_sequence/picture_sequence.h"

#include <gtest/gtest.h>

#include "platform/pc/errors.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/support/case_names.h"

namespace {

using graphics_test::Art;
using graphics_test::GraphicsFixture;
using graphics_test::solid;

// The engine: 20 pixels wide and 70 high; its first column is colour 1, the next nine colour 2,
// the rest colour 3, so that the screen tells where each placing began.
Art engine() { return Art(70, "1" + std::string(9, '2') + std::string(10, '3')); }

// Each picture has its own size or colour, so a pixel check can tell which one was placed and
// where. The single space answers the start-up wait; tests that need another key set it
// afterwards.
struct SequenceFixture : GraphicsFixture {
    SequenceFixture() {
        picture("TRCK.scr", solid(5, 5, '1'));
        picture("cbpt.scr", solid(8, 8, '1'));
        picture("ENGI.SCR", engine());
        picture("engc.SCR", solid(4, 4, '2'));
        picture("Cab1.SCR", solid(6, 6, '3'));
        state.next_step = 3;
        state.prompt_position = "0101";
        state.colour_17 = 9;
        state.handback_code = 3;
        state.graphics_text_colour_3 = 1;
        state.return_program = "driver";
        keys(" ");
    }
};

TEST(PictureSequence, TheEngineMovesInTwelveStepsOfTenPixels) {
    SequenceFixture f;
    f.count_steps();
    f.text({"x"});
    f.state.module_arg1 = "1";

    EXPECT_EQ(f.run(modules::picture_sequence), "driver");

    // With one millisecond per step the clock adds up the pauses: twelve moves of 500, then 500
    // and 700, 7200 in all.
    EXPECT_EQ(f.machine.clock_ms(), 12 * 500 + 500 + 700);
    const int y = 20;  // above the blanked strip, below the engine cab at (0, 0)
    // Each placing covers the previous one from ten pixels further right, so only the first ten
    // columns of each remain: one of colour 1 and nine of colour 2. Only the last placing, at x
    // 110, keeps its colour 3 part, at x 120 to 129.
    for (int p = 0; p <= 110; p += 10) {
        EXPECT_EQ(f.pixel(p, y), 1) << p;
        EXPECT_EQ(f.pixel(p + 1, y), 2) << p;
        EXPECT_EQ(f.pixel(p + 9, y), 2) << p;
    }
    EXPECT_TRUE(f.area_is(120, 0, 129, 69, 3));
    EXPECT_EQ(f.pixel(130, y), 0);
    // Behind the engine the strip y 51-69 was blanked at every step, up to x 112.
    EXPECT_TRUE(f.area_is(0, 51, 112, 69, 0));
    EXPECT_TRUE(f.area_is(113, 51, 119, 69, 2));
    EXPECT_TRUE(f.area_is(0, 0, 3, 3, 2));  // the second engine picture, placed last
    // The second engine picture is only 4 pixels high, so the first column of the engine still
    // shows right below it.
    EXPECT_EQ(f.pixel(0, 4), 1);
    EXPECT_TRUE(f.area_is(270, 8, 277, 15, 1));  // the cab
    EXPECT_TRUE(f.area_is(0, 71, 4, 75, 1));     // the truck
    EXPECT_EQ(f.machine.display.graphics().background(), 9);
    EXPECT_EQ(f.state.next_step, 3);
    EXPECT_EQ(f.state.prompt_position, "2539");
}

TEST(PictureSequence, VariantTwoPlacesItsPicturesOverTheShownScreen) {
    SequenceFixture f;
    f.count_steps();
    // The screen is prepared with a palette and a stray pixel that this variant must leave alone,
    // where setting the mode again or clearing would lose them.
    f.machine.display.set_mode(pc::ScreenMode::graphics, true);
    f.machine.display.graphics().set_palette(0);
    f.machine.display.graphics().set_pixel(300, 150, 2);
    f.text({"x"});
    f.state.module_arg1 = "2";

    f.run(modules::picture_sequence);

    EXPECT_EQ(f.machine.clock_ms(), 500);
    EXPECT_EQ(f.pixel(300, 150), 2);  // not cleared
    EXPECT_EQ(f.machine.display.graphics().palette(), 0);
    EXPECT_TRUE(f.area_is(0, 71, 4, 75, 1));
    EXPECT_TRUE(f.area_is(0, 0, 3, 3, 2));
    // The engine stands at x 0 and its top left corner is covered by the 4x4 picture, so its
    // colour 2 columns appear from x 4 and its first column from y 4.
    EXPECT_TRUE(f.area_is(4, 0, 9, 3, 2));
    EXPECT_TRUE(f.area_is(0, 4, 0, 69, 1));
    EXPECT_TRUE(f.area_is(270, 8, 277, 15, 1));
    EXPECT_TRUE(f.area_is(187, 8, 192, 13, 3));
    EXPECT_EQ(f.pixel(193, 8), 0);
}

TEST(PictureSequence, TextPartsFollowTheirMarkers) {
    SequenceFixture f;
    // This sets the text colour in force before the program starts; "Intro" is expected in it,
    // since no marker comes before it.
    f.machine.display.poke(0x4E, 3);
    // A marker's colour is its code less 128: 0x81 gives 1 and 0x83 gives 3. Code 128 itself is no
    // marker and prints as a character. The break before "blue" keeps its b out of the hex escape.
    f.text(
        {"Intro \x81"
         "blue \x82"
         "red",
         "more>rest",
         "second \x83"
         "part",
         "\x80 code 128"});
    f.state.module_arg1 = "2";

    f.run(modules::picture_sequence);

    EXPECT_EQ(f.cells(11, 4, 16), "Intro  blue  red");
    EXPECT_EQ(f.cell_colour(11, 4), 3);
    // "Intro " fills columns 4 to 9, so the marker falls in column 10. Its blank cell already has
    // the new colour.
    EXPECT_EQ(f.cell_colour(11, 10), 1);
    EXPECT_EQ(f.cell_colour(11, 11), 1);
    EXPECT_EQ(f.cell_colour(11, 16), 2);
    EXPECT_EQ(f.cell_colour(11, 17), 2);
    // The ">" shows as a blank, the rest of its record is still printed, then the part ends;
    // the second part goes on with the next record on the next row.
    EXPECT_EQ(f.cells(12, 1, 12), "   more rest");
    // The colour set in the record above carries over to the next row.
    EXPECT_EQ(f.cell_colour(12, 4), 2);
    EXPECT_EQ(f.cells(13, 4, 12), "second  part");
    EXPECT_EQ(f.cell_colour(13, 11), 3);
    EXPECT_EQ(f.cell_colour(13, 12), 3);
    EXPECT_EQ(f.cells(14, 4, 10), "Ç code 128");
    EXPECT_EQ(f.row(15), "");
    EXPECT_EQ(f.text_colour(), 1);  // graphics_text_colour_3 at the hand-back
}

TEST(PictureSequence, WithoutAnEndMarkTheFirstPartShowsEverything) {
    SequenceFixture f;
    f.text({"one", "two", "three"});
    f.state.module_arg1 = "2";
    // The first part takes all three records on rows 11 to 13, and the second part then has
    // nothing left to print.
    f.run(modules::picture_sequence);
    EXPECT_EQ(f.cells(11, 4, 3), "one");
    EXPECT_EQ(f.cells(13, 4, 5), "three");
    EXPECT_EQ(f.row(14), "");
}

TEST(PictureSequence, VariantOneShowsOnePart) {
    SequenceFixture f;
    f.text({"first>", "second"});
    f.state.module_arg1 = "1";
    f.run(modules::picture_sequence);
    EXPECT_EQ(f.cells(11, 4, 6), "first ");
    // Records after the end mark stay unprinted in this variant, so row 12 is empty.
    EXPECT_EQ(f.row(12), "");
}

TEST(PictureSequence, AnotherVariantOnlySwitchesTheScreenAndSetsItsBackground) {
    // Both monitor settings run on a fresh fixture, because the first run would leave its
    // background and state behind.
    for (float monitor : {0.0f, 1.0f}) {
        SequenceFixture f;
        // The colour signal is off and a box is drawn beforehand; both must survive, as this path
        // neither clears the screen nor turns the signal on.
        f.machine.display.set_mode(pc::ScreenMode::graphics, false);
        f.machine.display.graphics().filled_box(10, 10, 20, 20, 1);
        f.state.monitor_flag_1 = monitor;
        f.text({"never"});
        f.state.module_arg1 = "3";
        EXPECT_EQ(f.run(modules::picture_sequence), "driver");
        EXPECT_TRUE(f.area_is(10, 10, 20, 20, 1));
        EXPECT_EQ(f.machine.display.graphics().background(), monitor != 0 ? 0 : 9);
        EXPECT_FALSE(f.machine.display.colour_signal());
        EXPECT_EQ(f.row(11), "");
        EXPECT_EQ(f.state.next_step, 3);
        EXPECT_EQ(f.state.prompt_position, "2539");
    }
}

// Three runs pin the order of waiting for a key, reading the pictures and testing for quit.
TEST(PictureSequence, QuitAfterTheWaitStillReadsThePictures) {
    {
        SequenceFixture f;
        f.text({"x"});
        f.state.module_arg1 = "1";
        f.keys("Q");
        EXPECT_EQ(f.run(modules::picture_sequence), "driver");
        EXPECT_FALSE(f.machine.display.is_graphics());
        EXPECT_EQ(f.state.next_step, 0);
        EXPECT_EQ(f.state.prompt_position, "0101");
    }
    // Even with "Q" pressed, a missing file must raise the data error, so these three are read
    // before the quit test takes effect.
    for (const char* missing : {"TRCK.scr", "cbpt.scr", "ENGI.SCR"}) {
        SequenceFixture f;
        std::filesystem::remove(f.disk_dir.path() / "PICS" / missing);
        f.text({"x"});
        f.keys("Q");
        EXPECT_THROW(f.run(modules::picture_sequence), pc::CourseDataError) << missing;
    }
    {
        SequenceFixture f;  // the wait comes first
        std::filesystem::remove(f.disk_dir.path() / "PICS" / "TRCK.scr");
        f.text({"x"});
        // No key is available and a picture is missing too. The exception that arrives is the one
        // about keys, so the wait must come before any reading.
        f.keys("");
        EXPECT_THROW(f.run(modules::picture_sequence), pc::KeysExhausted);
    }
}

// One picture with the largest data length its slot accepts, and the variant to run so that the
// picture is loaded.
struct SlotCase {
    const char* file;
    Art art;
    std::size_t capacity;
    const char* variant;
};

// GoogleTest finds this function through the argument's namespace and uses it in failure messages;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const SlotCase& c, std::ostream* out) {
    *out << c.file << " in " << c.capacity << " bytes";
}

class SequenceSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SequenceSlots, HoldPicturesUpToTheirCapacity) {
    const SlotCase& c = GetParam();
    const std::size_t block = graphics_test::image_block(c.art).size();
    // Runs at the exact capacity and one byte above it. Padding makes up the length without
    // changing the picture: the 5x5 one has a block of 14 bytes, so 6314 more reach 6328.
    for (std::size_t data : {c.capacity, c.capacity + 1}) {
        SequenceFixture f;
        f.picture(c.file, c.art, data - block);
        f.text({"x"});
        f.state.module_arg1 = c.variant;
        if (data == c.capacity)
            EXPECT_NO_THROW(f.run(modules::picture_sequence));
        else
            EXPECT_THROW(f.run(modules::picture_sequence), pc::CourseDataError);
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, SequenceSlots,
                         ::testing::Values(SlotCase{"TRCK.scr", solid(5, 5, '1'), 6328, "1"},
                                           SlotCase{"cbpt.scr", solid(8, 8, '1'), 2150, "1"},
                                           SlotCase{"ENGI.SCR", engine(), 2918, "1"},
                                           SlotCase{"engc.SCR", solid(4, 4, '2'), 6328, "1"},
                                           SlotCase{"Cab1.SCR", solid(6, 6, '3'), 2150, "2"}),
                         test_support::CaseName());

}  // namespace
