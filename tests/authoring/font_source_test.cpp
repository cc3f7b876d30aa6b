// The 64-column font's glyph source: the file it builds is the one that load_font reads and
// draw_small_text draws from, the source comes back from a file, bad sources name their line,
// and the demo course's own font is complete.
#include "tools/course_data/font_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "driver/authoring.h"
#include "frame/small_font.h"
#include "platform/pc/errors.h"
#include "tests/support/case_names.h"
#include "tests/support/lesson_fixture.h"

namespace {

using testing::HasSubstr;

const char* const kSource =
    "// two glyphs and the blank\n"
    "code 32\n"
    "....\n"
    "\n"
    "char A\n"
    ".##.\n"
    "#..#\n"
    "####\n"
    "#..#\n"
    "char y\n"
    "#..#\n"
    ".1#2\n"
    "...#\n";

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pixels of the graphics screen in a rectangle, as digits.
std::string pixels(const pc::GraphicsScreen& screen, int x, int y, int width, int height) {
    std::string out;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) out += static_cast<char>('0' + screen.pixel(x + c, y + r));
        out += "\n";
    }
    return out;
}

struct FontFile : testing::Test, test_support::LessonFixture {
    test_support::TempDir dir;
    FontFile() {
        machine.disk.map_drive('A', dir.path());
        state.program_drive = "A";
    }
};

TEST_F(FontFile, TheBuiltFileIsWhatTheScreenDrawsFrom) {
    const auto glyphs = course_data::parse_font_source(kSource, "font.txt");
    const auto file = course_data::font_file(glyphs);
    // Header, then one 12-byte record per code from 32 to "y" (121).
    ASSERT_EQ(file.size(), 7u + (121 - 32 + 1) * 12);
    EXPECT_EQ(file[0], 0xFD);
    EXPECT_EQ(file[5] | (file[6] << 8), static_cast<int>(file.size()) - 7);
    // "A" is the record at data byte 396: 4 pixels (8 bits) wide, 4 rows, then the rows.
    const std::vector<std::uint8_t> a(file.begin() + 7 + 396, file.begin() + 7 + 408);
    EXPECT_EQ(a, (std::vector<std::uint8_t>{8, 0, 4, 0, 0x3C, 0xC3, 0xFF, 0xC3, 0, 0, 0, 0}));
    // A code without a glyph gets an empty record.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 7 + 12, file.begin() + 7 + 24),
              std::vector<std::uint8_t>(12, 0));

    dir.write("CHAR64.FNT", file);
    const frame::SmallFont font = frame::load_font(lesson);
    EXPECT_EQ(font.glyph_count(), 121 - 32 + 1);
    machine.display.set_mode(pc::ScreenMode::graphics, true);
    frame::draw_small_text(lesson, font, "A!y", 2, 3);  // "!" has no glyph: it draws nothing
    EXPECT_EQ(pixels(machine.display.graphics(), 10, 16, 15, 5),
              "033000000000000\n"
              "300300000030030\n"  // "y" one pixel lower, at x 20
              "333300000001320\n"
              "300300000000030\n"
              "000000000000000\n");
}

TEST(FontSource, AFileGivesItsSourceBack) {
    const auto glyphs = course_data::parse_font_source(kSource, "font.txt");
    const std::string again = course_data::format_font_source(
        course_data::read_font_file(course_data::font_file(glyphs), "f"));
    EXPECT_EQ(again,
              "code 32\n....\n\nchar A\n.##.\n#..#\n####\n#..#\n\nchar y\n#..#\n.1#2\n...#\n");
    EXPECT_EQ(course_data::font_file(course_data::parse_font_source(again, "again")),
              course_data::font_file(glyphs));
}

struct BadFont {
    const char* source;
    const char* message;
};

class FontSourceErrors : public testing::TestWithParam<BadFont> {};

TEST_P(FontSourceErrors, NameTheFileAndLine) {
    EXPECT_THAT([&] { course_data::parse_font_source(GetParam().source, "font.txt"); },
                testing::ThrowsMessage<pc::CourseDataError>(HasSubstr(GetParam().message)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontSourceErrors,
    testing::Values(
        BadFont{"char A\n#x#.\n", "font.txt, line 2: column 2: \"x\" is not a pixel"},
        BadFont{"char A\n####\n###\n", "line 3: the row has 3 pixels, the glyph's first row 4"},
        BadFont{"char A\n#####\n#####\n#####\n#####\n#####\n",
                "line 6: the glyph of \"A\" is 5x5 pixels, too large"},
        BadFont{"char A\n.\n.\n.\n.\n.\n.\n.\n.\n.\n", "glyph of \"A\" is 1x9 pixels"},
        BadFont{"char A\n#\nchar A\n#\n", "line 3: the glyph of \"A\" is given twice"},
        BadFont{"code 31\n#\n",
                "line 1: the font has glyphs for codes 32 to 148 only, not for code 31"},
        BadFont{"code 149\n#\n", "not for code 149"},
        BadFont{"char AB\n#\n", "line 1: \"char\" takes one character"},
        BadFont{"code x\n#\n", "\"code\" takes a decimal character code"},
        BadFont{"####\n", "line 1: a glyph starts with a line \"char X\" or \"code N\""},
        BadFont{"char A\nchar B\n#\n", "line 1: the glyph of \"A\" has no pixel rows"},
        BadFont{"// nothing\n", "font.txt holds no glyphs"}),
    test_support::CaseNameBy(&BadFont::message));

TEST(FontSource, FontFilesThatLoadFontWouldRefuseAreRefused) {
    EXPECT_THROW(course_data::read_font_file({0x00, 0, 0, 0, 0, 0, 0}, "f"), pc::CourseDataError);
    std::vector<std::uint8_t> big(7 + 1407, 0);
    big[0] = 0xFD;
    big[5] = 1407 & 0xFF;
    big[6] = 1407 >> 8;
    EXPECT_THAT([&] { course_data::read_font_file(big, "big.fnt"); },
                testing::ThrowsMessage<pc::CourseDataError>(HasSubstr("more than the 1406 bytes")));
    std::vector<std::uint8_t> tall{0xFD, 0, 0, 0, 0, 12, 0, 8, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_THAT([&] { course_data::read_font_file(tall, "tall.fnt"); },
                testing::ThrowsMessage<pc::CourseDataError>(HasSubstr("4x9 pixels")));
}

TEST(FontSource, BuildAndShowFromTheCommandLine) {
    test_support::TempDir dir;
    const auto source = dir.write("font.txt", std::string(kSource));
    std::ostringstream msg, err;
    ASSERT_EQ(driver::font_build(source, dir.path() / "CHAR64.FNT", msg, err), 0) << err.str();
    EXPECT_THAT(msg.str(), HasSubstr("3 glyphs (codes 32 to 121)"));
    EXPECT_THAT(msg.str(), HasSubstr("have no glyph and draw nothing: 33 34"));
    std::ostringstream shown;
    ASSERT_EQ(driver::font_show(dir.path() / "CHAR64.FNT", std::nullopt, shown, err), 0)
        << err.str();
    EXPECT_THAT(shown.str(), HasSubstr("char y\n#..#\n.1#2\n...#\n"));
    dir.write("bad.txt", std::string("char A\n#?\n"));
    EXPECT_EQ(driver::font_build(dir.path() / "bad.txt", dir.path() / "BAD.FNT", msg, err), 1);
    EXPECT_THAT(err.str(), HasSubstr("bad.txt, line 2"));
}

// The demo course's own font: a glyph for every printable ASCII character, each 4 pixels wide
// and 8 rows high, with a blank top row where it is drawn, and the file in the demo data is
// built from it.
TEST(DemoFont, HasEveryPrintableCharacterInA4By8Cell) {
    const std::filesystem::path source =
        std::filesystem::path(COURSE_SOURCE_DIR) / "courses/demo/font/CHAR64.txt";
    const auto glyphs = course_data::parse_font_source(read_text(source), source.string());
    for (int code = 32; code <= 126; ++code) {
        ASSERT_TRUE(glyphs.count(code)) << "no glyph for code " << code;
        const auto& glyph = glyphs.at(code);
        EXPECT_EQ(glyph.width, 4) << code;
        EXPECT_EQ(glyph.height, 8) << code;
        // The top row is the line spacing; ",gjpqy;" are drawn a row lower, so their top row is
        // free to use.
        if (std::string(",gjpqy;").find(static_cast<char>(code)) == std::string::npos) {
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(glyph.pixels[static_cast<std::size_t>(x)], 0)
                    << "top row of code " << code;
        }
        const bool inked =
            std::any_of(glyph.pixels.begin(), glyph.pixels.end(), [](auto p) { return p != 0; });
        EXPECT_EQ(inked, code != 32) << code;
    }
    const std::filesystem::path built =
        std::filesystem::path(COURSE_BINARY_DIR) / "courses/demo/data/CHAR64.FNT";
    if (!std::filesystem::exists(built)) GTEST_SKIP() << built << " is not built";
    const std::string file = read_text(built);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.end()), course_data::font_file(glyphs));
}

}  // namespace
