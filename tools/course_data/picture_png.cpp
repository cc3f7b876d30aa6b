/*
 * Writes a PixelImage as a four-colour PNG and turns PNG files back into pictures. Reading starts
 * in decode_png, which hands on either palette indices or RGB bytes; from_indices takes the first
 * kind nearly as they are, while from_colours lets match_colours try each permitted palette and
 * keeps the first that explains every pixel. Writing, recognising a palette and matching colours
 * all get their RGB values from rgb_of, so they agree on exact colours. Failures in libpng and in
 * the matching both reach the caller as pc::CourseDataError.
 */
#include "tools/course_data/picture_png.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/errors.h"
#include "platform/pc/render.h"

namespace course_data {
namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

// Turns a pixel value into a PC colour number and that into RGB. Mind the order of arguments: here
// the palette comes before the background, in graphics_pixel_colour after it.
std::uint32_t rgb_of(int value, int palette, int background) {
    return pc::pc_colour_rgb(pc::graphics_pixel_colour(value, background, palette));
}

std::string hex_colour(std::uint32_t rgb) {
    // Room for "#", six digits and the terminating zero; the mask below keeps the number to six
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

std::string pixel_name(int x, int y) {
    return "the pixel at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// A PNG as libpng gives it: palette indices for an indexed file, otherwise 8-bit RGB.
struct DecodedPng {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<std::uint8_t>
        samples;  // one byte per pixel (indexed) or three (RGB), rows top first
    std::vector<std::uint32_t> colourmap;  // an indexed file's palette entries, 0xRRGGBB
};

// Handed to libpng as its error pointer, so that a message stored by on_png_error can still be
// read after the jump. The initial text is what the user sees when nothing was stored.
struct ReadContext {
    char message[256] = "unknown error";
};

// libpng requires that an error handler does not return, hence the jump to the setjmp in
// decode_png. The message is copied first, cut to 255 characters if longer.
void on_png_error(png_structp png, png_const_charp message) {
    auto* context = static_cast<ReadContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

// With this handler installed, libpng does not print warnings itself, and reading goes on after
// them.
void on_png_warning(png_structp, png_const_charp) {}

// Reads the whole file with libpng's full interface (the simplified one does not promise to
// keep palette indices). libpng reports errors by a long jump back here; every object with a
// destructor is made before the jump point, so the jump skips none.
DecodedPng decode_png(const std::filesystem::path& file) {
    DecodedPng decoded;
    std::vector<png_bytep> rows;
    ReadContext context;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in)
        throw pc::CourseDataError("cannot read the PNG file " + file.string() + "; check the name");
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp is reached only when both structures exist. It returns 0 at first and 1 after a jump,
    // so this one branch cleans up both for a failed creation and for any later libpng error.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
        throw pc::CourseDataError("cannot read the PNG file " + file.string() + ": " +
                                  context.message);
    }
    png_init_io(png, in);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info),
                      height = png_get_image_height(png, info);
    // The size is checked before the pixel buffer is allocated, so an oversized file costs no
    // memory. Storing a message and jumping reuses the clean-up branch above.
    if (width > kScreenWidth || height > kScreenHeight) {
        std::snprintf(context.message, sizeof context.message,
                      "a picture of %ux%u pixels does not fit the 320x200 screen",
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
        png_longjmp(png, 1);
    }
    decoded.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    png_colorp entries = nullptr;
    int entry_count = 0;
    if (decoded.indexed && png_get_PLTE(png, info, &entries, &entry_count) == PNG_INFO_PLTE)
        for (int i = 0; i < entry_count; ++i)
            decoded.colourmap.push_back((std::uint32_t{entries[i].red} << 16) |
                                        (std::uint32_t{entries[i].green} << 8) | entries[i].blue);
    if (decoded.indexed) {
        png_set_packing(png);  // one byte per index whatever the bit depth
    } else {
        // These four conversions bring grey, 16-bit and transparent files to plain 8-bit RGB.
        // match_colours depends on exactly three bytes per pixel.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    // Must follow the conversions and precede png_get_rowbytes, so that the row size is that of
    // the converted rows: 960 bytes for an RGB picture 320 pixels wide.
    png_read_update_info(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(height);
    decoded.samples.resize(row_bytes * height);
    rows.resize(height);
    // The row pointers lead into one contiguous buffer, so samples must not be resized until the
    // image has been read.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = decoded.samples.data() + y * row_bytes;
    png_read_image(png, rows.data());
    // Reads the chunks after the pixel data too, so an error there also makes the file fail.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return decoded;
}

// The graphics palette whose colours an indexed file's entries 1 to 3 are, as `course
// picture to-png` writes them; nothing when they are other colours.
std::optional<int> palette_of_entries(const std::vector<std::uint32_t>& colourmap) {
    if (colourmap.size() < 4) return std::nullopt;
    // Entry 0 is not compared, because it holds the background colour, which can vary.
    for (const int palette : {1, 0})
        if (colourmap[1] == rgb_of(1, palette, 0) && colourmap[2] == rgb_of(2, palette, 0) &&
            colourmap[3] == rgb_of(3, palette, 0))
            return palette;
    return std::nullopt;
}

PixelImage from_indices(const DecodedPng& png, const PngColourChoice& choice,
                        const std::filesystem::path& file) {
    // A palette chosen by the caller wins over one recognised from the entries. The background
    // choice plays no part here, since index 0 is the background whatever its colour.
    PixelImage image{png.width, png.height, std::vector<std::uint8_t>(png.samples.size()),
                     choice.palette ? choice.palette : palette_of_entries(png.colourmap)};
    for (std::size_t i = 0; i < png.samples.size(); ++i) {
        if (png.samples[i] > 3)
            throw pc::CourseDataError(
                file.string() + ": " +
                pixel_name(static_cast<int>(i % png.width), static_cast<int>(i / png.width)) +
                " has palette index " + std::to_string(png.samples[i]) +
                "; a picture's pixels are palette indices 0 to 3");
        image.pixels[i] = png.samples[i];
    }
    return image;
}

// One way to read RGB colours as pixel values: a graphics palette and, unless given, a
// background colour taken from the first pixel that is not a palette colour.
struct ColourMatch {
    int palette = 0;
    std::optional<int> background;
    std::optional<std::size_t> bad_pixel;  // the first pixel that fits neither
    // Filled up to bad_pixel; the values from there on stay 0.
    std::vector<std::uint8_t> pixels;
};

// Only an exact RGB match counts; a colour that is merely close gives nothing.
std::optional<int> pc_colour_of(std::uint32_t rgb) {
    for (int colour = 0; colour < 16; ++colour)
        if (pc::pc_colour_rgb(colour) == rgb) return colour;
    return std::nullopt;
}

// Palette colours are tried before the background, so a pixel that could be either gets a value
// from 1 to 3. Matching stops at the first pixel that fits neither.
ColourMatch match_colours(const DecodedPng& png, int palette, std::optional<int> background) {
    ColourMatch match{palette, background, std::nullopt,
                      std::vector<std::uint8_t>(png.samples.size() / 3)};
    for (std::size_t i = 0; i < match.pixels.size(); ++i) {
        const std::uint32_t rgb = (std::uint32_t{png.samples[3 * i]} << 16) |
                                  (std::uint32_t{png.samples[3 * i + 1]} << 8) |
                                  png.samples[3 * i + 2];
        int value = -1;
        for (int v = 1; v <= 3 && value < 0; ++v)
            if (rgb_of(v, palette, 0) == rgb) value = v;
        // The first pixel outside the palette settles the background for the rest of the picture.
        // With palette 1, a black pixel sets background 0 and becomes value 0; a blue pixel after
        // it no longer fits and is reported. If the colour is not one of the 16, the background
        // stays empty and the pixel itself is the bad one.
        if (value < 0 && !match.background) match.background = pc_colour_of(rgb);
        if (value < 0 && match.background && rgb_of(0, palette, *match.background) == rgb)
            value = 0;
        if (value < 0) {
            match.bad_pixel = i;
            return match;
        }
        match.pixels[i] = static_cast<std::uint8_t>(value);
    }
    return match;
}

std::string allowed_colours(const ColourMatch& match) {
    std::string text = "palette " + std::to_string(match.palette) + " has " +
                       hex_colour(rgb_of(1, match.palette, 0)) + ", " +
                       hex_colour(rgb_of(2, match.palette, 0)) + " and " +
                       hex_colour(rgb_of(3, match.palette, 0));
    if (match.background)
        text += ", with the background " + hex_colour(rgb_of(0, match.palette, *match.background));
    return text;
}

PixelImage from_colours(const DecodedPng& png, const PngColourChoice& choice,
                        const std::filesystem::path& file) {
    std::vector<ColourMatch> tries;
    // Palette 1 comes first, so a picture that fits both palettes, such as one of background
    // colour only, is read as palette 1.
    for (const int palette : {1, 0})
        if (!choice.palette || *choice.palette == palette)
            tries.push_back(match_colours(png, palette, choice.background));
    for (const auto& match : tries)
        if (!match.bad_pixel) return PixelImage{png.width, png.height, match.pixels, match.palette};
    // Name the pixel of the try that went furthest: most likely the palette that was meant.
    const ColourMatch* best = &tries.front();
    // Each try has a bad pixel by now, since a complete match has already returned. On a tie the
    // earlier try stays the best.
    for (const auto& match : tries)
        if (*match.bad_pixel > *best->bad_pixel) best = &match;
    const std::size_t i = *best->bad_pixel;
    const std::uint32_t rgb = (std::uint32_t{png.samples[3 * i]} << 16) |
                              (std::uint32_t{png.samples[3 * i + 1]} << 8) | png.samples[3 * i + 2];
    throw pc::CourseDataError(
        file.string() + ": " +
        pixel_name(static_cast<int>(i % png.width), static_cast<int>(i / png.width)) +
        " has the colour " + hex_colour(rgb) +
        ", which is not a picture colour: an RGB picture may use only the three colours of "
        "one graphics palette and one background colour of the 16 PC colours (" +
        allowed_colours(*best) + "); or save it as an indexed PNG");
}

}  // namespace

void write_picture_png(const PixelImage& image, const PngColours& colours,
                       const std::filesystem::path& file) {
    // Three bytes, red, green and blue, for each entry; entry v is the colour shown for pixel
    // value v, which lets from_indices take the indices back unchanged.
    std::array<std::uint8_t, 4 * 3> colourmap{};
    for (int v = 0; v < 4; ++v) {
        const std::uint32_t rgb = rgb_of(v, colours.palette, colours.background);
        colourmap[3 * v] = static_cast<std::uint8_t>(rgb >> 16);
        colourmap[3 * v + 1] = static_cast<std::uint8_t>(rgb >> 8);
        colourmap[3 * v + 2] = static_cast<std::uint8_t>(rgb);
    }
    png_image png;
    // libpng's simplified interface expects the structure zeroed, with the version set, before any
    // other use.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = 4;  // four entries: libpng writes a palette PNG of bit depth 2
    std::vector<std::uint8_t> indices(image.pixels.begin(), image.pixels.end());
    // Keeps each index within the four entries; the work is done on a copy, so the image is not
    // changed.
    for (auto& index : indices) index &= 3;
    const bool written =
        png_image_write_to_file(&png, file.c_str(), 0, indices.data(), 0, colourmap.data());
    const std::string message = png.message[0] ? png.message : "unknown error";
    png_image_free(&png);
    if (!written)
        throw pc::CourseDataError("cannot write the PNG file " + file.string() + ": " + message);
}

PixelImage read_picture_png(const std::filesystem::path& file, const PngColourChoice& choice) {
    const DecodedPng png = decode_png(file);
    if (png.width == 0 || png.height == 0)
        throw pc::CourseDataError(file.string() + " holds no pixels");
    return png.indexed ? from_indices(png, choice, file) : from_colours(png, choice, file);
}

}  // namespace course_data
