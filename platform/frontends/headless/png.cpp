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

// Deflate with the fixed codes, finding only the matches a screen is made of: a run of one
// byte (distance 1) and the bytes of the row above (distance: the row's length). A screen is
// mostly such runs, so this is several times faster than a general compressor's fastest
// level, in files a little larger.
class RunDeflater {
  public:
    // Appends `data` as a block that is not the last and ends on a byte boundary; no match
    // reaches before `data`, so such pieces simply follow one another in a stream.
    static void piece(const std::uint8_t* data, std::size_t size, std::size_t row,
                      std::vector<std::uint8_t>& out) {
        const Codes& codes = fixed_codes();
        const Distance one = distance_code(1), above_row = distance_code(row);
        Bits bits{out};
        bits.put(0b010, 3);  // not the last block; fixed codes
        std::size_t i = 0;
        while (i < size) {
            const std::size_t most = std::min<std::size_t>(258, size - i);
            const std::size_t run = i >= 1 ? match(data + i, data + i - 1, most) : 0;
            const std::size_t above = i >= row ? match(data + i, data + i - row, most) : 0;
            const std::size_t length = std::max(run, above);
            if (length >= 3) {
                const Codes::Length& l = codes.lengths[length];
                bits.put(codes.symbols[l.symbol].code, codes.symbols[l.symbol].bits);
                bits.put(l.extra, l.extra_bits);
                const Distance& d = length == run ? one : above_row;
                bits.put(d.code, 5);
                bits.put(d.extra, d.extra_bits);
                i += length;
            } else {
                bits.put(codes.symbols[data[i]].code, codes.symbols[data[i]].bits);
                ++i;
            }
        }
        bits.put(codes.symbols[256].code, codes.symbols[256].bits);  // end of block
        bits.put(0b000, 3);  // an empty stored block: aligns to a byte boundary
        bits.flush();
        out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
    }

  private:
    struct Bits {
        std::vector<std::uint8_t>& out;
        std::uint64_t buffer = 0;
        int count = 0;
        void put(std::uint32_t value, int n) {
            buffer |= std::uint64_t{value} << count;
            count += n;
            while (count >= 8) {
                out.push_back(static_cast<std::uint8_t>(buffer));
                buffer >>= 8;
                count -= 8;
            }
        }
        void flush() {
            if (count > 0) out.push_back(static_cast<std::uint8_t>(buffer));
            buffer = 0, count = 0;
        }
    };

    struct Codes {
        struct Code {
            std::uint16_t code = 0;  // bit-reversed, as the stream takes it
            std::uint8_t bits = 0;
        };
        struct Length {
            std::uint16_t symbol = 0, extra = 0;
            std::uint8_t extra_bits = 0;
        };
        std::array<Code, 288> symbols;  // literals, end of block, lengths
        std::array<Length, 259> lengths;
    };

    static std::uint16_t reversed(unsigned code, int bits) {
        unsigned out = 0;
        for (int i = 0; i < bits; ++i) out |= ((code >> i) & 1u) << (bits - 1 - i);
        return static_cast<std::uint16_t>(out);
    }

    static const Codes& fixed_codes() {
        static const Codes codes = [] {
            Codes c;
            for (unsigned s = 0; s < 288; ++s) {
                const auto [code, bits] = s < 144   ? std::pair{0x30 + s, 8}
                                          : s < 256 ? std::pair{0x190 + s - 144, 9}
                                          : s < 280 ? std::pair{s - 256, 7}
                                                    : std::pair{0xC0 + s - 280, 8};
                c.symbols[s] = {reversed(code, bits), static_cast<std::uint8_t>(bits)};
            }
            static constexpr int base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
            static constexpr int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
            for (int code = 0; code < 29; ++code) {
                const int last =
                    code == 28 ? 258 : std::min(258, base[code] + (1 << extra[code]) - 1);
                for (int length = base[code]; length <= last; ++length)
                    c.lengths[length] = {static_cast<std::uint16_t>(257 + code),
                                         static_cast<std::uint16_t>(length - base[code]),
                                         static_cast<std::uint8_t>(extra[code])};
            }
            return c;
        }();
        return codes;
    }

    struct Distance {
        std::uint32_t code = 0, extra = 0;  // the code bit-reversed
        int extra_bits = 0;
    };
    static Distance distance_code(std::size_t distance) {
        static constexpr int base[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        int code = 29;
        while (base[code] > static_cast<int>(distance)) --code;
        return {reversed(static_cast<unsigned>(code), 5),
                static_cast<std::uint32_t>(distance - base[code]), code < 4 ? 0 : code / 2 - 1};
    }

    // How many bytes from `at` equal those from `from` (an earlier place), up to `most`.
    static std::size_t match(const std::uint8_t* at, const std::uint8_t* from, std::size_t most) {
        std::size_t n = 0;
        for (; n + 8 <= most; n += 8) {  // eight bytes at a time, then the first that differs
            std::uint64_t a, b;
            std::memcpy(&a, at + n, 8);
            std::memcpy(&b, from + n, 8);
            if (a != b) break;
        }
        while (n < most && at[n] == from[n]) ++n;
        return n;
    }
};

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

    std::array<Band, kBands> bands;
    std::vector<std::uint8_t> source;  // the band being looked at
    std::vector<std::uint8_t> file;    // the whole PNG file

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

    static void compress(Band& band) {
        band.compressed.clear();
        RunDeflater::piece(band.raw.data(), band.raw.size(), band.raw.size() / kBandRows,
                           band.compressed);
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
        // Width and height (four bytes each, high byte first), bits a pixel, palette colours;
        // then 0 0 0: deflate, adaptive filters (each row says "none"), not interlaced.
        std::uint8_t header[13] = {};
        header[2] = static_cast<std::uint8_t>(width >> 8);
        header[3] = static_cast<std::uint8_t>(width);
        header[7] = kHeight;
        header[8] = static_cast<std::uint8_t>(bits);
        header[9] = 3;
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
