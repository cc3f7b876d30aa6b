/*
 * Turns the graphics screen into the byte strings that make a terminal show it as pixels, and
 * works out from the environment which of three protocols the terminal takes. Nothing is written
 * to the terminal here: the caller gets the bytes and sends them. A new screen is compared with
 * the one remembered, enlarged by a whole number, centred on an area of 80 x 25 cells, encoded,
 * and wrapped so that the cursor returns to its place. The remembered screen outlives hiding, so
 * it can be drawn again without the display; removing it forgets it.
 */
#include "platform/frontends/terminal/terminal_images.h"

#include <chafa.h>
#include <png.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace frontends {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Gives a view into the environment's own strings, so the vector must outlive the result. An unset
// variable and an empty one both give an empty view. The '=' must follow the name directly, so
// that TERM does not match an entry for TERM_PROGRAM.
std::string_view value_of(const std::vector<std::string>& environment, std::string_view name) {
    for (const std::string& entry : environment) {
        const std::string_view view = entry;
        if (view.size() > name.size() && starts_with(view, name) && view[name.size()] == '=')
            return view.substr(name.size() + 1);
    }
    return {};
}

// libchafa's idea of a terminal with this environment.
ChafaTermInfo* detect_terminal(const std::vector<std::string>& environment) {
    // The pointers borrow the strings of the environment, and the list ends with a null pointer as
    // environ does. The caller owns the returned info and has to unref it.
    std::vector<gchar*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& entry : environment) envp.push_back(const_cast<gchar*>(entry.c_str()));
    envp.push_back(nullptr);
    return chafa_term_db_detect(chafa_term_db_get_default(), envp.data());
}

// kitty: delete every image placed, and free its data (d=A), with no reply (q=2).
constexpr const char* kKittyDeleteAll = "\033_Ga=d,d=A,q=2\033\\";

// Each three bytes become four characters; a short last group is filled up with '='. The single
// byte 0x4D gives the group 0x4D0000, whose top two six-bit values are 19 and 16: "TQ==".
std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16 |
                                    (left > 1 ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0) |
                                    (left > 2 ? bytes[i + 2] : 0);
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        out += left > 1 ? alphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? alphabet[group & 63] : '=';
    }
    return out;
}

int channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// A repeat costs at least three characters ("!4~"), so runs of up to three are written out as they
// are.
void append_repeat(std::string& out, int count, char sixel) {
    if (count <= 3) {
        out.append(static_cast<std::size_t>(count), sixel);
    } else {
        out += '!';
        out += std::to_string(count);
        out += sixel;
    }
}

}  // namespace

std::optional<GraphicsChoice> parse_graphics_choice(std::string_view text) {
    if (text == "auto") return GraphicsChoice::automatic;
    if (text == "symbols") return GraphicsChoice::symbols;
    if (text == "sixels") return GraphicsChoice::sixels;
    if (text == "kitty") return GraphicsChoice::kitty;
    if (text == "iterm") return GraphicsChoice::iterm;
    return std::nullopt;
}

std::string_view graphics_name(TerminalGraphics graphics) {
    switch (graphics) {
        case TerminalGraphics::sixels:
            return "sixels";
        case TerminalGraphics::kitty:
            return "kitty";
        case TerminalGraphics::iterm:
            return "iterm";
        case TerminalGraphics::symbols:
            break;
    }
    return "symbols";
}

TerminalGraphics detect_graphics(const std::vector<std::string>& environment) {
    // A multiplexer between the course and the terminal keeps images to itself.
    if (!value_of(environment, "TMUX").empty() || !value_of(environment, "STY").empty())
        return TerminalGraphics::symbols;
    // TMUX and STY are normally not carried over an SSH connection, but TERM is, so a multiplexer
    // on the near side shows only here.
    const std::string_view term = value_of(environment, "TERM");
    if (starts_with(term, "screen") || starts_with(term, "tmux")) return TerminalGraphics::symbols;

    ChafaTermInfo* info = detect_terminal(environment);
    TerminalGraphics found = TerminalGraphics::symbols;
    // The first match wins: a terminal known for both kitty images and sixels gets kitty.
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        found = TerminalGraphics::kitty;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
        found = TerminalGraphics::iterm;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
        found = TerminalGraphics::sixels;
    chafa_term_info_unref(info);
    return found;
}

std::vector<std::string> process_environment() {
    std::vector<std::string> entries;
    // environ itself can be null, after clearenv for example. The entries are copied, so later
    // changes to the environment do not reach them.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

CellPixels cell_pixels(int fd) {
    winsize ws{};
    // Zero columns or rows would divide by zero below. The division drops remainders: 1290 pixels
    // over 80 columns give a cell width of 16.
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {};
    return {ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
}

// The largest whole factor at which a 320 x 200 screen fits into 80 x 25 cells. Cells of 10 x 20
// pixels give min(800 / 320, 500 / 200) = 2; cells of 3 x 6 give 0, which means that no picture
// can be shown.
int integer_scale(CellPixels cell) {
    if (!cell.known()) return 0;
    return std::min(80 * cell.width / 320, 25 * cell.height / 200);
}

pc::Image screen_picture(const pc::Image& screen, CellPixels cell, int scale,
                         std::uint32_t surround) {
    pc::Image picture;
    picture.width = 80 * cell.width;
    picture.height = 25 * cell.height;
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, surround);
    // The enlarged screen must fit, as it does for 320 x 200 with the factor from integer_scale;
    // otherwise these margins turn negative and the rows below are written out of place. With 10 x
    // 20 cells and scale 2, 640 x 400 sits in 800 x 500 with margins of 80 and 50.
    const int left = (picture.width - screen.width * scale) / 2;
    const int top = (picture.height - screen.height * scale) / 2;
    for (int y = 0; y < screen.height * scale; ++y) {
        std::uint32_t* row = &picture.pixels[static_cast<std::size_t>(top + y) * picture.width];
        for (int x = 0; x < screen.width * scale; ++x)
            row[left + x] = screen.at(x / scale, y / scale);
    }
    return picture;
}

// Sixels go out in bands six pixels high. Within a band each colour present makes its own pass
// from the left edge, painting only its own pixels.
std::string encode_sixels(const pc::Image& picture) {
    std::map<std::uint32_t, int> registers;
    // A colour's register is the number of colours found before it, so registers run from 0 in
    // order of first appearance. The 257th colour throws.
    for (std::uint32_t rgb : picture.pixels)
        if (registers.emplace(rgb, static_cast<int>(registers.size())).second &&
            registers.size() > 256)
            throw std::invalid_argument("a sixel image takes at most 256 colours");

    // P2 = 1: bits left at 0 do not paint, so the last band's rows past the picture keep what
    // is under them. The raster attributes give the size with square pixels.
    std::string out =
        "\033P0;1;0q\"1;1;" + std::to_string(picture.width) + ";" + std::to_string(picture.height);
    // The map runs in order of colour value, not of register; that does no harm, since each
    // definition names its register.
    for (const auto& [rgb, index] : registers) {
        // Sixel colours are percentages.
        const auto colour = rgb;  // a structured binding cannot be captured before C++20's fix
        // Adding 127 rounds to the nearest percentage: 170 gives 17127 / 255 = 67, and 85 gives
        // 8627 / 255 = 33.
        auto percent = [colour](int shift) { return (channel(colour, shift) * 100 + 127) / 255; };
        out += "#" + std::to_string(index) + ";2;" + std::to_string(percent(16)) + ";" +
               std::to_string(percent(8)) + ";" + std::to_string(percent(0));
    }

    std::vector<int> line(static_cast<std::size_t>(picture.width));
    for (int band = 0; band < picture.height; band += 6) {
        const int band_rows = std::min(6, picture.height - band);
        // Which colours the band has, in register order.
        std::vector<bool> present(registers.size(), false);
        // Keeps each pixel's register for the band, so that the map is searched once per pixel and
        // not again for every colour.
        std::vector<int> index_at(static_cast<std::size_t>(picture.width) * band_rows);
        for (int dy = 0; dy < band_rows; ++dy)
            for (int x = 0; x < picture.width; ++x) {
                const int index = registers[picture.at(x, band + dy)];
                index_at[static_cast<std::size_t>(dy) * picture.width + x] = index;
                present[static_cast<std::size_t>(index)] = true;
            }
        bool first = true;
        for (int index = 0; index < static_cast<int>(present.size()); ++index) {
            if (!present[static_cast<std::size_t>(index)]) continue;
            for (int x = 0; x < picture.width; ++x) {
                // The top row of the band is the lowest bit. Pixels in rows 0 and 2 give 5, sent
                // as character 63 + 5 = 68, 'D'.
                int bits = 0;
                for (int dy = 0; dy < band_rows; ++dy)
                    if (index_at[static_cast<std::size_t>(dy) * picture.width + x] == index)
                        bits |= 1 << dy;
                line[static_cast<std::size_t>(x)] = bits;
            }
            int end = picture.width;  // nothing to send after the colour's last pixel
            while (end > 0 && line[static_cast<std::size_t>(end - 1)] == 0) --end;
            if (!first) out += '$';  // back to the band's start for the next colour
            first = false;
            out += "#" + std::to_string(index);
            for (int x = 0; x < end;) {
                int run = 1;
                while (x + run < end &&
                       line[static_cast<std::size_t>(x + run)] == line[static_cast<std::size_t>(x)])
                    ++run;
                append_repeat(out, run, static_cast<char>(63 + line[static_cast<std::size_t>(x)]));
                x += run;
            }
        }
        out += '-';  // the next band
    }
    out += "\033\\";
    return out;
}

namespace {
// The picture's pixels as bytes, red, green and blue, row by row.
std::vector<std::uint8_t> rgb_bytes(const pc::Image& picture) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (std::uint32_t pixel : picture.pixels) {
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
    return rgb;
}
}  // namespace

std::string encode_kitty(const pc::Image& picture, int columns, int rows) {
    const std::vector<std::uint8_t> rgb = rgb_bytes(picture);
    // compressBound gives the worst case; compress2 then replaces packed_size with the length
    // really used, and the buffer is cut to it.
    uLongf packed_size = compressBound(static_cast<uLong>(rgb.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, rgb.data(), static_cast<uLong>(rgb.size()), 6) !=
        Z_OK)
        throw std::runtime_error("a kitty image could not be compressed");
    packed.resize(packed_size);
    const std::string data = base64(packed);

    // The kitty protocol answers every image with a report on the terminal's input, which
    // the course would read as keys: q=2 asks for none. C=1 leaves the cursor where it is, so
    // that an image on the terminal's last rows does not scroll it.
    constexpr std::size_t chunk = 4096;
    std::string out = "\033_Ga=T,f=24,o=z,s=" + std::to_string(picture.width) +
                      ",v=" + std::to_string(picture.height) + ",c=" + std::to_string(columns) +
                      ",r=" + std::to_string(rows) + ",C=1,q=2,";
    // The data goes in pieces of 4096 characters, m=1 on all but the last: 10000 characters make
    // pieces of 4096, 4096 and 1808. The test for at == 0 sends one piece even when there is no
    // data. The size must stay a multiple of 4, so that no base64 group is split.
    for (std::size_t at = 0; at < data.size() || at == 0; at += chunk) {
        // Later pieces carry no picture keys, but repeat q=2 so that they too get no reply.
        if (at > 0) out += "\033_Gq=2,";
        out += at + chunk < data.size() ? "m=1;" : "m=0;";
        out.append(data, at, chunk);
        out += "\033\\";
    }
    return out;
}

std::string encode_iterm(const pc::Image& picture, int columns, int rows) {
    const std::vector<std::uint8_t> rgb = rgb_bytes(picture);
    png_image png;
    // libpng expects the structure cleared, with its version set, before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(picture.width);
    png.height = static_cast<png_uint_32>(picture.height);
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::vector<std::uint8_t> file;
    // This is a libpng macro that takes the structure itself, not its address. It encodes once
    // just to learn the size; the second call writes the file.
    bool written = png_image_write_get_memory_size(png, size, 0, rgb.data(), 0, nullptr) != 0;
    if (written) {
        file.resize(size);
        written =
            png_image_write_to_memory(&png, file.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
    }
    // Comes before the throw, so that libpng's memory is released on failure as well.
    png_image_free(&png);
    if (!written) throw std::runtime_error("an iTerm2 image could not be made into a PNG file");
    file.resize(size);
    // iTerm2 moves the cursor below an image unless told not to.
    return "\033]1337;File=inline=1;size=" + std::to_string(file.size()) +
           ";width=" + std::to_string(columns) + ";height=" + std::to_string(rows) +
           ";preserveAspectRatio=0;doNotMoveCursor=1:" + base64(file) + "\a";
}

// Refusing symbols here means that encode never reaches its empty result.
TerminalImages::TerminalImages(TerminalGraphics graphics) : graphics_(graphics) {
    if (graphics_ == TerminalGraphics::symbols)
        throw std::logic_error("symbols are not drawn as a picture");
}

std::string TerminalImages::encode(const pc::Image& picture, int columns, int rows) {
    switch (graphics_) {
        case TerminalGraphics::sixels:
            // Sixels have no size in cells; their extent comes from the picture's pixels alone, so
            // it depends on the cell size being right.
            return encode_sixels(picture);
        case TerminalGraphics::kitty:
            return encode_kitty(picture, columns, rows);
        case TerminalGraphics::iterm:
            return encode_iterm(picture, columns, rows);
        case TerminalGraphics::symbols:
            break;
    }
    return {};
}

// Returns nothing when the same screen is already showing at the same place, cell size and
// surround, unless again is set. The pixels are compared last, after the cheap tests.
std::string TerminalImages::show(const pc::Image& screen, std::uint32_t surround, int top, int left,
                                 CellPixels cell, bool again) {
    if (!again && showing_ && top == top_ && left == left_ && cell.width == cell_.width &&
        cell.height == cell_.height && surround == surround_ && screen.width == screen_.width &&
        screen.pixels == screen_.pixels)
        return {};
    // Remembered before drawing, so that a screen that does not fit now can still be drawn by
    // show_again once the cells are large enough.
    screen_ = screen;
    surround_ = surround;
    return show_again(top, left, cell);
}

// Returns nothing, and changes no state, when no screen is remembered or the cells are too small.
// Positions count from 0 here and from 1 in the terminal's cursor command, hence the + 1 below.
std::string TerminalImages::show_again(int top, int left, CellPixels cell) {
    if (screen_.pixels.empty()) return {};
    const int scale = integer_scale(cell);
    if (scale < 1) return {};
    top_ = top;
    left_ = left;
    cell_ = cell;
    // The picture goes at the screen's top left cell; the cursor, saved around it, comes back
    // to where the text of the terminal left it.
    std::string out = "\0337\033[" + std::to_string(top + 1) + ";" + std::to_string(left + 1) + "H";
    // kitty keeps images apart from the text, so without this each new picture would pile up on
    // the earlier ones. The other protocols paint over what is there.
    if (graphics_ == TerminalGraphics::kitty && showing_) out += kKittyDeleteAll;
    out += encode(screen_picture(screen_, cell, scale, surround_), 80, 25);
    out += "\0338";
    showing_ = true;
    return out;
}

// Hides first, then forgets the screen: show_again gives nothing until the next show.
std::string TerminalImages::remove() {
    std::string bytes = hide();
    screen_ = {};
    return bytes;
}

// Keeps the screen for show_again. With showing_ cleared, show sends even an unchanged screen.
// Only kitty needs bytes to take the picture away; with sixels and iTerm2 the result is empty, and
// the picture goes when its cells are drawn over.
std::string TerminalImages::hide() {
    const bool was_showing = showing_;
    showing_ = false;
    top_ = left_ = -1;
    if (was_showing && graphics_ == TerminalGraphics::kitty) return kKittyDeleteAll;
    return {};
}

}  // namespace frontends
