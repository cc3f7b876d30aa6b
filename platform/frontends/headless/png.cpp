#include "platform/frontends/headless/png.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "platform/pc/errors.h"

namespace frontends {
namespace {

// libpng's simplified interface: a structure to fill, freed on every path.
struct PngImage {
    png_image image;
    PngImage() {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    std::string message() const { return image.message[0] ? image.message : "unknown error"; }
};

}  // namespace

void save_png(const pc::Image& image, const std::filesystem::path& file) {
    std::vector<std::uint8_t> rgb(image.pixels.size() * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<std::uint8_t>(image.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(image.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(image.pixels[i]);
    }
    PngImage png;
    png.image.width = static_cast<png_uint_32>(image.width);
    png.image.height = static_cast<png_uint_32>(image.height);
    png.image.format = PNG_FORMAT_RGB;
    png.image.flags = PNG_IMAGE_FLAG_FAST;  // snapshots come often: speed before size
    if (!png_image_write_to_file(&png.image, file.c_str(), 0, rgb.data(), 0, nullptr))
        throw pc::CourseDataError("cannot write the PNG file " + file.string() + ": " +
                                  png.message());
}

pc::Image load_png(const std::filesystem::path& file) {
    PngImage png;
    if (!png_image_begin_read_from_file(&png.image, file.c_str()))
        throw pc::CourseDataError("cannot read the PNG file " + file.string() + ": " +
                                  png.message());
    png.image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png.image));
    if (!png_image_finish_read(&png.image, nullptr, rgb.data(), 0, nullptr))
        throw pc::CourseDataError("cannot read the PNG file " + file.string() + ": " +
                                  png.message());
    pc::Image image{static_cast<int>(png.image.width), static_cast<int>(png.image.height), {}};
    image.pixels.resize(rgb.size() / 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) |
                          rgb[3 * i + 2];
    return image;
}

void save_display_png(const pc::Display& display, const std::filesystem::path& file) {
    save_png(pc::render_display(display), file);
}

}  // namespace frontends
