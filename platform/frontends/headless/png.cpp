#include "platform/frontends/headless/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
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

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Starts a chunk: its length (filled in by end_chunk) and type. Returns where the type starts.
std::size_t begin_chunk(std::vector<std::uint8_t>& out, const char (&type)[5]) {
    put_u32(out, 0);
    out.insert(out.end(), type, type + 4);
    return out.size() - 4;
}

// Ends the chunk begun at `type_at`: its length, then the CRC of its type and data.
void end_chunk(std::vector<std::uint8_t>& out, std::size_t type_at) {
    const std::size_t length = out.size() - type_at - 4;
    for (int i = 0; i < 4; ++i)
        out[type_at - 4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    put_u32(out, static_cast<std::uint32_t>(
                     crc32(0, out.data() + type_at, static_cast<uInt>(length + 4))));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
               std::size_t length) {
    const std::size_t type_at = begin_chunk(out, type);
    out.insert(out.end(), data, data + length);
    end_chunk(out, type_at);
}

constexpr int kHeight = 200;
constexpr int kBandRows = 8;  // a band: the scan lines of one row of text cells
constexpr int kBands = kHeight / kBandRows;

}  // namespace

// The image data is compressed band by band (the eight scan lines of a row of text cells),
// each band on its own (no match reaches into another) and ended on a byte boundary, so the
// compressed bands simply follow one another in the stream. Between snapshots usually only a
// row or two of the screen change, so a band whose part of the screen is what it was for the
// last file keeps its packed and compressed bytes.
struct DisplayPngWriter::State {
    struct Band {
        std::vector<std::uint8_t> source;      // what the band showed: mode, cells or pixels
        std::vector<std::uint8_t> raw;         // its rows: filter byte ("none"), packed pixels
        std::vector<std::uint8_t> compressed;  // the rows compressed
        uLong adler = 0;                       // the Adler-32 of `raw`
    };

    z_stream zlib{};
    std::array<Band, kBands> bands;
    std::vector<std::uint8_t> source;  // the band being looked at
    std::vector<std::uint8_t> file;    // the whole PNG file

    State() {
        // Level 1 matching runs only: screens are long runs of one colour. A raw stream (the
        // zlib header and check value are written here) with a small hash table, which is
        // cleared for every band.
        if (deflateInit2(&zlib, 1, Z_DEFLATED, -15, 4, Z_RLE) != Z_OK)
            throw pc::CourseDataError("cannot set up PNG compression: out of memory");
    }
    ~State() { deflateEnd(&zlib); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // What band b of a text screen shows: the mode, each cell of its row, and the cursor.
    void text_source(const pc::Display& display, int b) {
        const int row = b + 1, columns = display.columns(), page = display.visible_page();
        source.resize(1 + 3 * static_cast<std::size_t>(columns) + 3);
        std::uint8_t* out = source.data();
        *out++ = static_cast<std::uint8_t>(display.mode());
        for (int column = 1; column <= columns; ++column) {
            const pc::Cell& cell = display.text().cell(page, row, column);
            *out++ = cell.ch, *out++ = cell.fg, *out++ = cell.bg;
        }
        const bool cursor = pc::cursor_drawn_on_row(display, true, row);
        *out++ = static_cast<std::uint8_t>(cursor ? display.cursor_column() : 0);
        *out++ = static_cast<std::uint8_t>(cursor ? display.cursor_first_line() : 0);
        *out++ = static_cast<std::uint8_t>(cursor ? display.cursor_last_line() : 0);
    }

    // Whether band b of the graphics screen shows what it showed for the last file (the
    // mode, then its pixel values), and if not, keeps what it shows now in `source`.
    bool graphics_unchanged(const pc::GraphicsScreen& screen, const Band& band, int b) {
        constexpr std::size_t band_pixels = pc::GraphicsScreen::width * kBandRows;
        const std::uint8_t* pixels = screen.pixels().data() + band_pixels * b;
        const auto graphics = static_cast<std::uint8_t>(pc::ScreenMode::graphics);
        if (band.source.size() == band_pixels + 1 && band.source[0] == graphics &&
            std::equal(pixels, pixels + band_pixels, band.source.begin() + 1))
            return true;
        source.assign(1, graphics);
        source.insert(source.end(), pixels, pixels + band_pixels);
        return false;
    }

    // Text: four bits a pixel, the pixel's PC colour number its palette index.
    void pack_text(const pc::Display& display, int b, std::vector<std::uint8_t>& raw) {
        const std::size_t stride = static_cast<std::size_t>(display.columns()) * 4 + 1;
        raw.assign(stride * kBandRows, 0);
        pc::for_each_text_cell(
            display, true,
            [&](int, int column, const pc::Cell& cell, const std::uint8_t* lines) {
                const std::uint8_t fg = cell.fg & 15, bg = cell.bg & 15;
                // Two pixels a byte, the left one in the high half, for each pair of glyph bits.
                const std::uint8_t pairs[4] = {static_cast<std::uint8_t>(bg << 4 | bg),
                                               static_cast<std::uint8_t>(bg << 4 | fg),
                                               static_cast<std::uint8_t>(fg << 4 | bg),
                                               static_cast<std::uint8_t>(fg << 4 | fg)};
                for (int y = 0; y < kBandRows; ++y) {
                    std::uint8_t* out = raw.data() + stride * static_cast<std::size_t>(y) + 1 +
                                        static_cast<std::size_t>(column - 1) * 4;
                    const unsigned bits = lines[y];
                    out[0] = pairs[(bits >> 6) & 3];
                    out[1] = pairs[(bits >> 4) & 3];
                    out[2] = pairs[(bits >> 2) & 3];
                    out[3] = pairs[bits & 3];
                }
            },
            b + 1, b + 1);
    }

    // Graphics: two bits a pixel, the pixel value its palette index.
    static void pack_graphics(const pc::GraphicsScreen& screen, int b,
                              std::vector<std::uint8_t>& raw) {
        constexpr int width = pc::GraphicsScreen::width;
        constexpr std::size_t stride = width / 4 + 1;
        raw.assign(stride * kBandRows, 0);
        for (int y = 0; y < kBandRows; ++y) {
            std::uint8_t* out = raw.data() + stride * static_cast<std::size_t>(y) + 1;
            const std::uint8_t* in =
                screen.pixels().data() + static_cast<std::size_t>(b * kBandRows + y) * width;
            for (int x = 0; x < width / 4; ++x, in += 4)
                out[x] = static_cast<std::uint8_t>((in[0] & 3) << 6 | (in[1] & 3) << 4 |
                                                   (in[2] & 3) << 2 | (in[3] & 3));
        }
    }

    void compress(Band& band) {
        band.compressed.resize(deflateBound(&zlib, static_cast<uLong>(band.raw.size())) + 16);
        deflateReset(&zlib);
        zlib.next_in = band.raw.data();
        zlib.avail_in = static_cast<uInt>(band.raw.size());
        zlib.next_out = band.compressed.data();
        zlib.avail_out = static_cast<uInt>(band.compressed.size());
        // A sync flush ends the band on a byte boundary without marking the stream's end.
        if (deflate(&zlib, Z_SYNC_FLUSH) != Z_OK || zlib.avail_in != 0)
            throw pc::CourseDataError("cannot compress the PNG image");
        band.compressed.resize(band.compressed.size() - zlib.avail_out);
        band.adler = adler32(1, band.raw.data(), static_cast<uInt>(band.raw.size()));
    }

    // Brings band b up to date with the screen.
    void update(const pc::Display& display, int b) {
        Band& band = bands[b];
        if (display.is_graphics()) {
            if (graphics_unchanged(display.graphics(), band, b)) return;
        } else {
            text_source(display, b);
            if (source == band.source) return;
        }
        band.source.clear();  // until the band is made again
        if (display.is_graphics())
            pack_graphics(display.graphics(), b, band.raw);
        else
            pack_text(display, b, band.raw);
        compress(band);
        band.source.swap(source);
    }

    void encode(const pc::Display& display) {
        int width = 0, bits = 0, colours = 0;
        std::uint8_t palette[16 * 3];
        auto add_colour = [&](int colour) {
            const std::uint32_t rgb = pc::pc_colour_rgb(colour);
            palette[3 * colours] = static_cast<std::uint8_t>(rgb >> 16);
            palette[3 * colours + 1] = static_cast<std::uint8_t>(rgb >> 8);
            palette[3 * colours + 2] = static_cast<std::uint8_t>(rgb);
            ++colours;
        };
        if (display.is_graphics()) {
            const pc::GraphicsScreen& screen = display.graphics();
            width = pc::GraphicsScreen::width, bits = 2;
            for (int value = 0; value < 4; ++value)
                add_colour(pc::graphics_pixel_colour(value, screen.background(), screen.palette()));
        } else {
            width = display.columns() * 8, bits = 4;
            for (int colour = 0; colour < 16; ++colour) add_colour(colour);
        }

        static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        const std::uint8_t header[13] = {0,
                                         0,
                                         static_cast<std::uint8_t>(width >> 8),
                                         static_cast<std::uint8_t>(width),
                                         0,
                                         0,
                                         0,
                                         kHeight,
                                         static_cast<std::uint8_t>(bits),
                                         3,  // bits a pixel; palette colours
                                         0,
                                         0,
                                         0};  // deflate, adaptive filters, not interlaced
        file.assign(signature, signature + 8);
        put_chunk(file, "IHDR", header, sizeof header);
        put_chunk(file, "PLTE", palette, 3 * static_cast<std::size_t>(colours));

        const std::size_t idat = begin_chunk(file, "IDAT");
        file.insert(file.end(), {0x78, 0x01});  // deflate, 32 KB window, fastest
        uLong adler = 1;
        for (int b = 0; b < kBands; ++b) {
            update(display, b);
            const Band& band = bands[b];
            file.insert(file.end(), band.compressed.begin(), band.compressed.end());
            adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.raw.size()));
        }
        file.insert(file.end(), {0x03, 0x00});  // an empty last block (fixed codes)
        put_u32(file, static_cast<std::uint32_t>(adler));
        end_chunk(file, idat);
        put_chunk(file, "IEND", nullptr, 0);
    }
};

DisplayPngWriter::DisplayPngWriter() : state_(std::make_unique<State>()) {}
DisplayPngWriter::~DisplayPngWriter() = default;
DisplayPngWriter::DisplayPngWriter(DisplayPngWriter&&) noexcept = default;
DisplayPngWriter& DisplayPngWriter::operator=(DisplayPngWriter&&) noexcept = default;

const std::vector<std::uint8_t>& DisplayPngWriter::encode(const pc::Display& display) {
    state_->encode(display);
    return state_->file;
}

void DisplayPngWriter::write(const pc::Display& display, const std::filesystem::path& file) {
    const std::vector<std::uint8_t>& bytes = encode(display);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        throw pc::CourseDataError("cannot write the PNG file " + file.string() + ": " +
                                  std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const int saved_errno = errno;
    if (std::fclose(out) != 0 || !written)
        throw pc::CourseDataError("cannot write the PNG file " + file.string() + ": " +
                                  std::strerror(written ? errno : saved_errno));
}

void save_display_png(const pc::Display& display, const std::filesystem::path& file) {
    DisplayPngWriter().write(display, file);
}

std::function<void(const pc::Display&, const std::filesystem::path&)> display_png_snapshots() {
    auto writer = std::make_shared<DisplayPngWriter>();
    return [writer](const pc::Display& display, const std::filesystem::path& file) {
        writer->write(display, file);
    };
}

}  // namespace frontends
