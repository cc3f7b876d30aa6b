// Placing image blocks on the graphics screen and loading picture files into slots.
#include "frame/pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/pc/errors.h"
#include "tests/display/pixel_art.h"
#include "tests/support/lesson_fixture.h"

namespace {

using display_test::image_block;
using display_test::memory_image_file;
using display_test::paint_rows;
using display_test::Rows;
using display_test::screen_rows;
using pc::PlaceMode;
using testing::HasSubstr;

// The header holds the width in bits and then the height, low byte first. The digits 1230 pack as
// 01 10 11 00, the leftmost pixel in the top bits; a fifth pixel needs 10 bits, so each row grows
// to two bytes and the last six bits are padding.
TEST(ImageBlock, FourPixelsTakeOneByteARowAndFiveTakeTwo) {
    const auto four = image_block({"1230", "3210"});
    EXPECT_EQ(four, (std::vector<std::uint8_t>{8, 0, 2, 0, 0b01101100, 0b11100100}));
    const auto five = image_block({"12303"});
    EXPECT_EQ(five, (std::vector<std::uint8_t>{10, 0, 1, 0, 0b01101100, 0b11000000}));

    pc::GraphicsScreen screen;
    screen.place_image(five, 10, 20, PlaceMode::overwrite);
    // The view starts one column left of the block and ends one column right of it, so the outer
    // zeros show that nothing spills over the sides.
    EXPECT_EQ(screen_rows(screen, 9, 20, 7, 1), Rows{"0123030"});
}

TEST(ImageBlock, LowBitsOfARowsLastByteAreNotDrawn) {
    auto block = image_block({"12303"});
    // After the four header bytes, block[5] is the row's second byte; only its top two bits belong
    // to a pixel. Drawing must stop at the width in bits, not at the end of the byte.
    block[5] |= 0b00111111;  // bits beyond the fifth pixel
    pc::GraphicsScreen screen;
    screen.place_image(block, 0, 0, PlaceMode::overwrite);
    EXPECT_EQ(screen_rows(screen, 0, 0, 8, 1), Rows{"12303000"});
}

TEST(PlaceImage, OverwriteReplacesTheWholeRectangleColourZeroIncluded) {
    pc::GraphicsScreen screen;
    paint_rows(screen, 4, 4, {"3333", "3333", "3333"});
    screen.place_image(image_block({"1100", "1100"}), 4, 4, PlaceMode::overwrite);
    EXPECT_EQ(screen_rows(screen, 4, 4, 4, 3), (Rows{"1100", "1100", "3333"}));
}

// Colours combine bit by bit: in the first row 1 ^ 3 = 2, 2 ^ 1 = 3 and 3 ^ 2 = 1. Since a ^ b ^ b
// = a, placing the same block again at the same point brings the old pixels back.
TEST(PlaceImage, ExclusiveOrCombinesAndTwiceRestoresTheScreen) {
    pc::GraphicsScreen screen;
    const Rows before{"0123", "3210", "1111"};
    paint_rows(screen, 50, 60, before);
    const auto block = image_block({"0312", "1100", "0000"});
    screen.place_image(block, 50, 60, PlaceMode::exclusive_or);
    EXPECT_EQ(screen_rows(screen, 50, 60, 4, 3), (Rows{"0231", "2310", "1111"}));
    screen.place_image(block, 50, 60, PlaceMode::exclusive_or);
    EXPECT_EQ(screen_rows(screen, 50, 60, 4, 3), before);
}

TEST(PlaceImage, IsClippedAtEveryEdge) {
    const auto block = image_block({"123", "231", "312"});
    struct Case {
        int x, y;
        int view_x, view_y;
        Rows expected;  // the 5x5 area from (view_x, view_y)
    };
    // The three digits differ within each row and column, so a wrong offset shows up as a wrong
    // digit. At (-1, -1) the first row and column are cut, which leaves 31 from "231" and 12 from
    // "312" in the corner.
    const std::vector<Case> cases = {
        {-1, -1, 0, 0, {"31000", "12000", "00000", "00000", "00000"}},
        {318, 198, 315, 195, {"00000", "00000", "00000", "00012", "00023"}},
        {-2, 198, 0, 195, {"00000", "00000", "00000", "30000", "10000"}},
        {319, -2, 315, 0, {"00003", "00000", "00000", "00000", "00000"}},
    };
    for (const auto& c : cases) {
        pc::GraphicsScreen screen;
        screen.place_image(block, c.x, c.y, PlaceMode::overwrite);
        EXPECT_EQ(screen_rows(screen, c.view_x, c.view_y, 5, 5), c.expected)
            << "placed at " << c.x << "," << c.y;
    }
    // Blocks that miss the screen entirely must change nothing. Any pixel painted in another
    // colour would drop out of the list for colour 0 and make it shorter than a fresh screen's.
    pc::GraphicsScreen screen;
    screen.place_image(block, 400, -300, PlaceMode::overwrite);
    screen.place_image(block, -300, 100, PlaceMode::exclusive_or);
    EXPECT_EQ(display_test::pixels_of_colour(screen, 0).size(),
              display_test::pixels_of_colour(pc::GraphicsScreen{}, 0).size());
}

TEST(PlaceImage, DrawsOnlyTheRowsItsBytesHold) {
    auto block = image_block({"11", "22", "33"});
    // The header still says three rows, so drawing has to be limited by the bytes present as well
    // as by the height.
    block.pop_back();  // the last row's byte is missing
    pc::GraphicsScreen screen;
    screen.place_image(block, 0, 0, PlaceMode::overwrite);
    EXPECT_EQ(screen_rows(screen, 0, 0, 2, 3), (Rows{"11", "22", "00"}));
    // There is no expectation here: the call passes by returning without an exception, although
    // the block ends before its height field.
    screen.place_image(std::vector<std::uint8_t>{8, 0}, 0, 0,
                       PlaceMode::overwrite);  // no height: nothing
}

// Unlike line, box and flood_fill, which leave the pen at the point they were given, placing an
// image keeps it where it was.
TEST(PlaceImage, DoesNotMoveThePen) {
    pc::GraphicsScreen screen;
    screen.set_pen(7, 9);
    screen.place_image(image_block({"1"}), 100, 100, PlaceMode::overwrite);
    EXPECT_EQ(screen.pen_x(), 7);
    EXPECT_EQ(screen.pen_y(), 9);
}

// Gives each test an empty temporary directory as the disk's default, so that plain file names
// given to load_picture find the files the test wrote there.
struct PictureFiles : testing::Test, test_support::LessonFixture {
    test_support::TempDir dir;
    PictureFiles() { machine.disk.set_default_directory(dir.path()); }
    pc::GraphicsScreen& screen() { return machine.display.graphics(); }
    // Loads into a fresh slot, so no call sees another's bytes, and returns the error's text, or
    // an empty string when the load succeeds. The default capacity is larger than any file these
    // tests load through it, which keeps size errors out of the other cases.
    std::string load_error(const std::string& name, std::size_t capacity = 100) {
        frame::PictureSlot slot(capacity);
        try {
            frame::load_picture(lesson, slot, name);
        } catch (const pc::CourseDataError& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(PictureFiles, LoadCopiesTheDataAndPlaceDrawsIt) {
    dir.write("ENGI.scr", memory_image_file(image_block({"0123", "3210"})));
    frame::PictureSlot slot(20);
    // The name differs in case from the file on disk, so the lookup has to ignore case even where
    // the file system does not.
    frame::load_picture(lesson, slot, "engi.SCR");
    frame::place_picture(lesson, slot, 8, 8, PlaceMode::overwrite);
    EXPECT_EQ(screen_rows(screen(), 8, 8, 4, 2), (Rows{"0123", "3210"}));
}

TEST_F(PictureFiles, ASmallerFileLeavesTheRestOfTheSlotAndItsOwnSizeDecides) {
    dir.write("big.scr", memory_image_file(image_block({"1111", "2222", "3333"})));
    dir.write("small.scr", memory_image_file(image_block({"32"})));
    frame::PictureSlot slot(10);
    frame::load_picture(lesson, slot, "big.scr");
    frame::load_picture(lesson, slot, "small.scr");
    // The big file fills seven of the ten bytes. The small one then replaces the first five, four
    // of header and one of pixels (11 10 and padding), so the second and third rows of the big
    // picture remain in bytes 5 and 6, followed by three untouched zeros.
    EXPECT_EQ(std::vector<std::uint8_t>(slot.bytes().begin(), slot.bytes().end()),
              (std::vector<std::uint8_t>{4, 0, 1, 0, 0b11100000, 0b10101010, 0b11111111, 0, 0, 0}));
    frame::place_picture(lesson, slot, 0, 0, PlaceMode::overwrite);
    // The leftover rows must not appear: the header now in the slot says one row of two pixels.
    EXPECT_EQ(screen_rows(screen(), 0, 0, 4, 3), (Rows{"3200", "0000", "0000"}));
}

TEST_F(PictureFiles, BytesAfterTheDataAreIgnored) {
    auto file = memory_image_file(image_block({"1"}));
    file.push_back(0x1A);  // the end-of-file mark of DOS tools
    dir.write("mark.scr", file);
    // Five bytes is exactly the size of the data, so the load succeeds only if the trailing mark
    // is not counted against the capacity.
    frame::PictureSlot slot(5);
    frame::load_picture(lesson, slot, "mark.scr");
    EXPECT_EQ(slot.bytes()[4], 0b01000000);
}

TEST_F(PictureFiles, BadFilesAreErrorsNamingTheFileAndTheProblem) {
    // The good file has 6 data bytes: a four-byte block header and two rows of one byte. Each bad
    // file below breaks one rule, so each message can be tied to one check.
    const auto good = memory_image_file(image_block({"1111", "2222"}));
    auto unmarked = good;
    unmarked[0] = 0xFE;
    auto cut = good;
    cut.pop_back();
    auto tall = image_block({"1111", "2222"});
    tall[2] = 3;  // says three rows, holds two
    dir.write("unmarked.scr", unmarked);
    dir.write("cut.scr", cut);
    // Three bytes are fewer than the seven of the file header, though the marker itself is right.
    dir.write("header.scr", std::vector<std::uint8_t>{0xFD, 0, 0});
    dir.write("tall.scr", memory_image_file(tall));
    // This file's length field is correct, but two bytes of data cannot hold the block's own
    // four-byte header.
    dir.write("tiny.scr", memory_image_file({8, 0}));
    dir.write("good.scr", good);

    EXPECT_THAT(load_error("missing.scr"), HasSubstr("missing.scr"));
    EXPECT_THAT(load_error("unmarked.scr"), AllOf(HasSubstr("unmarked.scr"), HasSubstr("0xFD")));
    EXPECT_THAT(
        load_error("cut.scr"),
        AllOf(HasSubstr("cut.scr"), HasSubstr("says it holds 6 bytes of data but has only 5")));
    EXPECT_THAT(load_error("header.scr"), AllOf(HasSubstr("header.scr"), HasSubstr("header")));
    EXPECT_THAT(load_error("tall.scr"), AllOf(HasSubstr("tall.scr"), HasSubstr("4x3 pixels")));
    EXPECT_THAT(load_error("tiny.scr"), AllOf(HasSubstr("tiny.scr"), HasSubstr("too few")));
    EXPECT_THAT(load_error("good.scr", 5),
                AllOf(HasSubstr("good.scr"), HasSubstr("more than the 5 bytes")));
    // A slot of exactly the data's size is enough; one byte less was refused just above.
    EXPECT_EQ(load_error("good.scr", 6), "");
}

TEST_F(PictureFiles, APictureReachingPastAnEdgeIsDrawnClippedAndNotedOnce) {
    dir.write("wide.scr", memory_image_file(image_block({"1111", "2222"})));
    frame::PictureSlot slot(20);
    frame::load_picture(lesson, slot, "wide.scr");
    struct Case {
        int x, y;
        std::string problem;  // "" when the picture is wholly on the screen
    };
    // The corner named at the end of each message is the picture's bottom right pixel, x + 3 and y
    // + 1 for 4x2 pixels, even when it is the left or top edge that is crossed: (-1, 5) gives (2,
    // 6).
    const std::string past = ": the picture of 4x2 pixels placed at ";
    const std::vector<Case> cases = {
        {316, 198, ""},
        {0, 0, ""},
        {317, 0,
         "wide.scr" + past + "(317, 0) reaches past the edge of the 320x200 screen, to (320, 1)"},
        {0, 199,
         "wide.scr" + past + "(0, 199) reaches past the edge of the 320x200 screen, to (3, 200)"},
        {-1, 5,
         "wide.scr" + past + "(-1, 5) reaches past the edge of the 320x200 screen, to (2, 6)"},
        {4, -2,
         "wide.scr" + past + "(4, -2) reaches past the edge of the 320x200 screen, to (7, -1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        // The problems pile up on one machine over all cases, so each case counts from where the
        // one before it left off.
        const std::size_t before = machine.problems().size();
        frame::place_picture(lesson, slot, c.x, c.y, PlaceMode::overwrite);
        // Repeating the same placement must not add a second note, as a lesson may draw one
        // picture many times.
        frame::place_picture(lesson, slot, c.x, c.y, PlaceMode::overwrite);
        if (c.problem.empty()) {
            EXPECT_EQ(machine.problems().size(), before);
        } else {
            ASSERT_EQ(machine.problems().size(), before + 1);
            EXPECT_EQ(machine.problems().back(),
                      c.problem + "; the part past the edge is not drawn");
        }
    }
    // What is on the screen is drawn: the right column of the picture placed at (317, 0).
    EXPECT_EQ(screen_rows(screen(), 317, 0, 3, 2), (Rows{"111", "222"}));
}

// The direct GraphicsScreen::place_image draws whatever rows the bytes hold, but place_picture
// insists on a whole block. The store here lacks its second row, and the empty span has no header
// at all.
TEST_F(PictureFiles, PlacingABlockThatIsNotWholeIsAnError) {
    frame::Picture store = image_block({"11", "22"});
    store.pop_back();
    EXPECT_THROW(frame::place_picture(lesson, store, "store", 0, 0, PlaceMode::overwrite),
                 pc::CourseDataError);
    EXPECT_THROW(frame::place_picture(lesson, std::span<const std::uint8_t>{}, "none", 0, 0,
                                      PlaceMode::overwrite),
                 pc::CourseDataError);
}

}  // namespace
