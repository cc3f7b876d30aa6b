// Pictures as PNG files: indexed PNGs both ways, RGB PNGs in the colours of a graphics palette,
// and the errors for pixels that are no picture colour.
#include "tools/course_data/picture_png.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "driver/authoring.h"
#include "frame/pictures.h"
#include "platform/frontends/headless/png.h"
#include "platform/pc/errors.h"
#include "platform/pc/render.h"
#include "tests/support/case_names.h"
#include "tests/support/lesson_fixture.h"
#include "tools/course_data/picture_art.h"

namespace {

using course_data::PixelImage;
using testing::HasSubstr;

// 5 pixels wide, so that the memory image's rows do not end on a byte boundary.
const char* const kArt =
    "01230\n"
    "33221\n"
    "..3..\n";

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

// An indexed PNG written by libpng itself, with a palette of `entries` colours.
void write_indexed_png(const std::filesystem::path& file, int width, int height,
                       std::vector<std::uint8_t> indices, int entries) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = static_cast<png_uint_32>(entries);
    std::vector<std::uint8_t> colourmap(static_cast<std::size_t>(entries) * 3);
    for (std::size_t i = 0; i < colourmap.size(); ++i)
        colourmap[i] = static_cast<std::uint8_t>(i * 17);
    ASSERT_TRUE(png_image_write_to_file(&png, file.c_str(), 0, indices.data(), 0, colourmap.data()))
        << png.message;
}

// An RGB image of the pixel values in the colours of the palette and background.
pc::Image rgb_image(const PixelImage& image, int palette, int background) {
    pc::Image rgb{image.width, image.height, {}};
    for (const auto value : image.pixels)
        rgb.pixels.push_back(
            pc::pc_colour_rgb(pc::graphics_pixel_colour(value, background, palette)));
    return rgb;
}

TEST(PicturePng, ToPngAndBackKeepsEveryPixelAndTheHeader) {
    test_support::TempDir dir;
    const PixelImage art = course_data::parse_art(kArt, "art");
    const auto scr = dir.write("ART.SCR", course_data::picture_file(art));
    std::ostringstream msg, err;
    ASSERT_EQ(driver::picture_to_png(scr, dir.path() / "art.png", 0, 9, msg, err), 0) << err.str();
    // The PNG shows the colours of palette 0 on background 9 (light blue).
    const pc::Image shown = frontends::load_png(dir.path() / "art.png");
    EXPECT_EQ(shown.at(0, 0), 0x5555FFu);
    EXPECT_EQ(shown.at(1, 0), 0x00AA00u);
    EXPECT_EQ(shown.at(3, 0), 0xAA5500u);
    ASSERT_EQ(
        driver::picture_from_png(dir.path() / "art.png", dir.path() / "BACK.SCR", {}, {}, msg, err),
        0)
        << err.str();
    const auto back = read_bytes(dir.path() / "BACK.SCR");
    ASSERT_GE(back.size(), 7u);
    EXPECT_EQ(back[0], 0xFD);
    EXPECT_EQ(back[5] | (back[6] << 8), static_cast<int>(back.size()) - 7);  // the data length
    // The PNG's colours are palette 0's, and the picture made from it says so; the rest of the
    // header and every data byte are as they were.
    EXPECT_EQ(frame::painted_palette(back), 0);
    auto original = read_bytes(scr);
    EXPECT_EQ(frame::painted_palette(original), std::nullopt);
    frame::mark_painted_palette(original, 0);
    EXPECT_EQ(back, original);
}

// A picture file made from a PNG in one palette's colours says which: an RGB PNG by the colours
// it matched, an indexed one by its palette entries as `to-png` writes them, either by the
// palette given; an indexed PNG of other colours does not say.
TEST(PicturePng, APictureMadeFromPaletteColoursSaysWhichPalette) {
    test_support::TempDir dir;
    const PixelImage art = course_data::parse_art(kArt, "art");
    const auto palette_of = [&](const std::string& png, std::optional<int> given) {
        return frame::painted_palette(course_data::picture_file(
            course_data::read_picture_png(dir.path() / png, {given, std::nullopt})));
    };
    for (const int palette : {0, 1}) {
        frontends::save_png(rgb_image(art, palette, 4), dir.path() / "rgb.png");
        EXPECT_EQ(palette_of("rgb.png", std::nullopt), palette);
        const auto scr = dir.write("ART.SCR", course_data::picture_file(art));
        std::ostringstream msg, err;
        ASSERT_EQ(driver::picture_to_png(scr, dir.path() / "idx.png", palette, 0, msg, err), 0);
        EXPECT_EQ(palette_of("idx.png", std::nullopt), palette);
    }
    write_indexed_png(dir.path() / "grey.png", 3, 2, {3, 2, 1, 0, 0, 3}, 4);
    EXPECT_EQ(palette_of("grey.png", std::nullopt), std::nullopt);
    EXPECT_EQ(palette_of("grey.png", 1), 1);
}

TEST(PicturePng, AnIndexedPngGivesItsIndicesAsPixelValues) {
    test_support::TempDir dir;
    // A 256-colour palette whose colours mean nothing: only the indices count.
    write_indexed_png(dir.path() / "idx.png", 3, 2, {3, 2, 1, 0, 0, 3}, 256);
    const PixelImage image = course_data::read_picture_png(dir.path() / "idx.png");
    EXPECT_EQ(course_data::format_art(image), "321\n..3\n");
}

TEST(PicturePng, AnIndexAbove3NamesTheFirstSuchPixel) {
    test_support::TempDir dir;
    write_indexed_png(dir.path() / "idx.png", 3, 2, {0, 1, 2, 3, 5, 4}, 8);
    try {
        course_data::read_picture_png(dir.path() / "idx.png");
        FAIL() << "no error";
    } catch (const pc::CourseDataError& error) {
        EXPECT_THAT(error.what(), HasSubstr("idx.png: the pixel at (1, 1) has palette index 5"));
    }
}

struct RgbCase {
    int palette;
    int background;
};

class PicturePngRgb : public testing::TestWithParam<RgbCase> {};

TEST_P(PicturePngRgb, ColoursOfOnePaletteAndABackgroundBecomeValues0To3) {
    test_support::TempDir dir;
    const PixelImage art = course_data::parse_art(kArt, "art");
    frontends::save_png(rgb_image(art, GetParam().palette, GetParam().background),
                        dir.path() / "rgb.png");
    EXPECT_EQ(course_data::format_art(course_data::read_picture_png(dir.path() / "rgb.png")),
              course_data::format_art(art));
}

INSTANTIATE_TEST_SUITE_P(Palettes, PicturePngRgb,
                         testing::Values(RgbCase{1, 0}, RgbCase{0, 0}, RgbCase{0, 1},
                                         RgbCase{1, 14}, RgbCase{0, 15}),
                         [](const testing::TestParamInfo<RgbCase>& info) {
                             return "palette_" + std::to_string(info.param.palette) +
                                    "_background_" + std::to_string(info.param.background);
                         });

TEST(PicturePng, AnRgbColourOfNoPaletteNamesThePixelAndTheColoursAllowed) {
    test_support::TempDir dir;
    PixelImage art = course_data::parse_art(kArt, "art");
    pc::Image rgb = rgb_image(art, 1, 0);
    rgb.pixels[2 * 5 + 3] = 0x123456;  // (3, 2)
    frontends::save_png(rgb, dir.path() / "rgb.png");
    try {
        course_data::read_picture_png(dir.path() / "rgb.png");
        FAIL() << "no error";
    } catch (const pc::CourseDataError& error) {
        EXPECT_THAT(error.what(), HasSubstr("the pixel at (3, 2) has the colour #123456"));
        EXPECT_THAT(
            error.what(),
            HasSubstr("palette 1 has #00AAAA, #AA00AA and #AAAAAA, with the background #000000"));
    }
    // A colour of the other palette beside palette 1's own colours fits neither.
    rgb = rgb_image(art, 1, 0);
    rgb.pixels[7] = 0x00AA00;  // (2, 1): palette 0's green
    frontends::save_png(rgb, dir.path() / "mixed.png");
    EXPECT_THROW(course_data::read_picture_png(dir.path() / "mixed.png"), pc::CourseDataError);
}

TEST(PicturePng, AGivenPaletteAndBackgroundDecideWhatAmbiguousColoursMean) {
    test_support::TempDir dir;
    // Green alone: palette 0's colour 1, or palette 1's background.
    pc::Image green{2, 1, {0x00AA00, 0x00AA00}};
    frontends::save_png(green, dir.path() / "green.png");
    EXPECT_EQ(course_data::format_art(
                  course_data::read_picture_png(dir.path() / "green.png", {0, std::nullopt})),
              "11\n");
    EXPECT_EQ(course_data::format_art(
                  course_data::read_picture_png(dir.path() / "green.png", {1, std::nullopt})),
              "..\n");
    EXPECT_THROW(course_data::read_picture_png(dir.path() / "green.png", {1, 0}),
                 pc::CourseDataError);
}

TEST(PicturePng, FilesThatAreNoPngOrTooLargeAreRefused) {
    test_support::TempDir dir;
    dir.write("not.png", std::string("hello"));
    EXPECT_THAT([&] { course_data::read_picture_png(dir.path() / "not.png"); },
                testing::ThrowsMessage<pc::CourseDataError>(HasSubstr("not.png")));
    frontends::save_png(pc::Image{321, 1, std::vector<std::uint32_t>(321, 0)},
                        dir.path() / "wide.png");
    EXPECT_THAT(
        [&] { course_data::read_picture_png(dir.path() / "wide.png"); },
        testing::ThrowsMessage<pc::CourseDataError>(HasSubstr("does not fit the 320x200 screen")));
    EXPECT_THAT([&] { course_data::read_picture_png(dir.path() / "missing.png"); },
                testing::ThrowsMessage<pc::CourseDataError>(HasSubstr("missing.png")));
}

}  // namespace
