// The 64-column font: which glyph record each character uses, where it goes on the grid,
// descending characters, exclusive-or placing and bad font files.
#include "frame/small_font.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/pc/errors.h"
#include "tests/display/pixel_art.h"
#include "tests/support/lesson_fixture.h"

namespace {

using display_test::memory_image_file;
using display_test::pixels_of_colour;
using display_test::Rows;
using display_test::screen_rows;
using testing::HasSubstr;

// A glyph record 4 pixels wide and 8 rows high whose rows spell the record's number, so that
// the screen shows which record was drawn: row 0 is the number, row 1 its complement.
std::vector<std::uint8_t> numbered_record(int number) {
    // The first four bytes are two little-endian words: the width in bits (8, at two bits a pixel
    // for 4 pixels) and the 8 rows. One byte for each row follows, which makes 12 bytes a record.
    // The full last row keeps even record 0 visible.
    return {
        8, 0, 8, 0,   static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(~number), 0, 0,
        0, 0, 0, 0xFF};
}

// Record k belongs to character code 32 + k. The extra bytes follow the last record and belong to
// no glyph: 117 glyphs and 2 extra bytes make 117 * 12 + 2 = 1406.
std::vector<std::uint8_t> numbered_font(int glyphs, std::size_t extra_bytes = 0) {
    std::vector<std::uint8_t> data;
    for (int k = 0; k < glyphs; ++k) {
        const auto record = numbered_record(k);
        data.insert(data.end(), record.begin(), record.end());
    }
    data.resize(data.size() + extra_bytes, 0);
    return data;
}

struct SmallFontTest : testing::Test, test_support::LessonFixture {
    test_support::TempDir dir;
    SmallFontTest() {
        machine.disk.map_drive('A', dir.path());
        state.program_drive = "A";
    }
    pc::GraphicsScreen& screen() { return machine.display.graphics(); }
    frame::SmallFont font_of(const std::vector<std::uint8_t>& data) {
        dir.write("char64.fnt", memory_image_file(data));  // found as "A:CHAR64.FNT"
        return frame::load_font(lesson);
    }
    // The record number that the glyph at (x, y) shows.
    int record_at(int x, int y) {
        int number = 0;
        // The four pixels are base-4 digits with the highest on the left. Record 33 is drawn as 0,
        // 2, 0, 1, and 2 * 16 + 1 = 33. Glyphs are placed by exclusive-or, so this reads the right
        // number only where the ground was colour 0.
        for (int c = 0; c < 4; ++c) number = number * 4 + screen().pixel(x + c, y);
        return number;
    }
    // Returns the message of the CourseDataError, or an empty string when the font loads. An
    // exception of another type is not caught and fails the test.
    std::string load_error(const std::vector<std::uint8_t>& file) {
        dir.write("CHAR64.FNT", file);
        try {
            frame::load_font(lesson);
        } catch (const pc::CourseDataError& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(SmallFontTest, EachCodeUsesItsOwnRecordFromTheBlankOn) {
    const frame::SmallFont font = font_of(numbered_font(117, 2));
    EXPECT_EQ(font.glyph_count(), 117);
    EXPECT_EQ(font.glyph(' ')[4], 0);
    // Index 4 is the first row byte, just after the two size words. 'A' is 65, so its record is 65
    // - 32 = 33 and starts at 33 * 12 = 396.
    EXPECT_EQ(font.glyph('A')[4], 33);  // the record at data byte 396
    frame::draw_small_text(lesson, font, " A", 0, 1);
    EXPECT_EQ(record_at(0, 0), 0);
    // A column is 5 pixels wide, 4 for the glyph and 1 for the gap, so the second character starts
    // at x 5. Rows count from 1 and columns from 0.
    EXPECT_EQ(record_at(5, 0), 33);
    EXPECT_EQ(record_at(5, 1), 255 - 33);
}

TEST_F(SmallFontTest, DescendingCharactersSitOnePixelLower) {
    const frame::SmallFont font = font_of(numbered_font(117));
    frame::draw_small_text(lesson, font, "xy.,", 10, 3);
    // Column 10 of row 3 starts at x 50, y 16. The "y" and the comma are found at y 17, while "x"
    // and the full stop stay at 16.
    EXPECT_EQ(record_at(50, 16), 'x' - 32);
    EXPECT_EQ(record_at(55, 17), 'y' - 32);
    EXPECT_EQ(record_at(60, 16), '.' - 32);
    EXPECT_EQ(record_at(65, 17), ',' - 32);
    for (const char c : std::string(",gjpqy;")) {
        pc::GraphicsScreen& s = screen();
        // Without clearing, the next glyph would be combined with the last one by exclusive-or and
        // its number could not be read.
        s.clear();
        frame::draw_small_text(lesson, font, std::string(1, c), 0, 1);
        EXPECT_EQ(record_at(0, 1), c - 32) << c;
    }
}

TEST_F(SmallFontTest, TheHeadingRunsFromColumn18To43) {
    const frame::SmallFont font = font_of(numbered_font(117));
    const std::string heading = "  YOUR CUSTOMER AGREES ...";
    ASSERT_EQ(heading.size(), 26u);
    frame::draw_small_text(lesson, font, heading, 18, 2);
    EXPECT_EQ(record_at(90, 8), 0);  // the first blank
    EXPECT_EQ(record_at(100, 8), 'Y' - 32);
    // The 26th character stands in column 18 + 25 = 43, so it starts at x 215 and ends at x 218.
    // The check below looks at x 219 to 221.
    EXPECT_EQ(record_at(215, 8), '.' - 32);  // the last glyph
    EXPECT_EQ(screen_rows(screen(), 219, 8, 3, 8), Rows(8, "000"));
}

TEST_F(SmallFontTest, DrawingTheSameTextTwiceRemovesIt) {
    const frame::SmallFont font = font_of(numbered_font(117));
    // The coloured box lies under the whole text, so the drawing must also be undone on pixels
    // that are not 0. The text includes descending characters, which must be removed from their
    // lower place too.
    screen().filled_box(0, 0, 100, 20, 2);
    const auto before = screen().pixels();
    frame::draw_small_text(lesson, font, "Agreed, yes", 1, 1);
    EXPECT_NE(screen().pixels(), before);
    frame::draw_small_text(lesson, font, "Agreed, yes", 1, 1);
    EXPECT_EQ(screen().pixels(), before);
}

TEST_F(SmallFontTest, CharactersWithoutAGlyphTakeTheirColumnAndTextDoesNotWrap) {
    const frame::SmallFont font = font_of(numbered_font(40));  // codes 32 to 71
    // Code 1 lies below the blank, and "z" (122) and 0x95 (149) lie above the last code, 71. Each
    // still uses up its 5 pixels, so "A" starts at x 15. "A" is joined on separately because it
    // would otherwise extend the hexadecimal escape.
    frame::draw_small_text(lesson, font, std::string("\x01z\x95") + "A", 0, 1);
    EXPECT_EQ(screen_rows(screen(), 0, 0, 15, 8), Rows(8, std::string(15, '0')));  // only "A"
    EXPECT_EQ(record_at(15, 0), 33);
    screen().clear();
    // Columns 62 and 63 start at x 310 and 315. "C" and "D" would start at x 320 and beyond,
    // outside the screen, and must be dropped instead of moving to the next row at y 40.
    frame::draw_small_text(lesson, font, "ABCD", 62, 5);
    EXPECT_EQ(record_at(310, 32), 'A' - 32);
    EXPECT_EQ(record_at(315, 32), 'B' - 32);
    EXPECT_EQ(screen_rows(screen(), 0, 40, 10, 1), Rows{"0000000000"});  // nothing on the next row
}

TEST_F(SmallFontTest, TheFileNameComesFromTheProgramDrive) {
    EXPECT_EQ(frame::font_file_name(state), "A:CHAR64.FNT");
    state.program_drive = "";
    EXPECT_EQ(frame::font_file_name(state), "CHAR64.FNT");
    // A drive that already ends in a colon must not get a second one.
    state.program_drive = "B:";
    EXPECT_EQ(frame::font_file_name(state), "B:CHAR64.FNT");
}

TEST_F(SmallFontTest, BadFontFilesAreErrorsNamingTheFile) {
    // The length is a little-endian word after the first five bytes. This header promises 2 data
    // bytes but only one follows.
    EXPECT_THAT(load_error({0xFD, 0, 0, 0, 0, 2, 0, 8}), HasSubstr("A:CHAR64.FNT says it holds 2"));
    EXPECT_THAT(load_error({0x00, 0, 0, 0, 0, 0, 0}), HasSubstr("0xFD"));
    // 117 * 12 + 3 is 1407 bytes, one more than the limit of 1406. The same font with 2 extra
    // bytes is accepted below, which pins the limit from both sides.
    EXPECT_THAT(load_error(memory_image_file(numbered_font(117, 3))),
                AllOf(HasSubstr("A:CHAR64.FNT"), HasSubstr("1407 bytes"), HasSubstr("1406")));
    auto tall = numbered_font(3);
    // Record 2 belongs to character 32 + 2 = 34, and the height is the word at byte 2 of its
    // record.
    tall[12 * 2 + 2] = 9;  // the glyph of character 34 says nine rows
    EXPECT_THAT(load_error(memory_image_file(tall)), HasSubstr("character 34 a glyph of 4x9"));
    EXPECT_EQ(load_error(memory_image_file(numbered_font(117, 2))), "");
    std::filesystem::remove(dir.path() / "CHAR64.FNT");
    EXPECT_THAT(load_error({}), HasSubstr("CHAR64.FNT"));
}

}  // namespace
