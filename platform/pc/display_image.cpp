#include "platform/pc/display_image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/pc/errors.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pc {
namespace {

// Layout: a tag and a layout number, the settings (one byte each), the pen as two 32-bit
// numbers, the display memory bytes, then the screen memories as planes (the text pages'
// characters, then their colours; the graphics pixels four to a byte; the graphics screen's
// printed characters, then their colours), so that runs of blanks lie together.
constexpr char kTag[4] = {'P', 'C', 'D', 'S'};
constexpr std::uint8_t kLayout = 1;
constexpr std::size_t kSettings = 18;
constexpr std::size_t kTextCells =
    static_cast<std::size_t>(TextScreen::page_count) * TextScreen::rows * TextScreen::max_columns;
constexpr std::size_t kPixelBytes =
    static_cast<std::size_t>(GraphicsScreen::width) * GraphicsScreen::height / 4;
constexpr std::size_t kGraphicsCells =
    static_cast<std::size_t>(GraphicsScreen::text_rows) * GraphicsScreen::text_columns;
constexpr std::size_t kFixed = sizeof kTag + 1 + kSettings + 8 + 4;
constexpr std::size_t kScreens = 2 * kTextCells + kPixelBytes + 2 * kGraphicsCells;

std::uint8_t* put32(std::uint8_t* out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) *out++ = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}

std::int32_t get32(const std::uint8_t* in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

[[noreturn]] void bad(const std::string& what) {
    throw CourseDataError("the saved screen " + what);
}

}  // namespace

std::size_t display_image_size(std::size_t memory_bytes) {
    return kFixed + memory_bytes * 5 + kScreens;
}

namespace {

// The loops that turn the screen memories into their planes, each over arrays that alias
// nothing else, so that the compiler can vectorise them.

// The characters and the colours of a page's cells.
constexpr std::size_t kPageCells = TextScreen::rows * TextScreen::max_columns;

void text_planes(const Cell* __restrict cells, std::uint8_t* __restrict chars,
                 std::uint8_t* __restrict colours) {
    for (std::size_t i = 0; i < kPageCells; ++i) {
        chars[i] = cells[i].ch;
        colours[i] = static_cast<std::uint8_t>(cells[i].fg | (cells[i].bg << 4));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same sixteen cells (48 bytes) at a time with byte shuffles (SSSE3, which every x86-64
// processor of the last fifteen years has; text_planes serves the others), as the cells'
// three bytes do not line up with a vector: the bytes of each kind gathered from the three
// vectors of 16 bytes.
[[gnu::target("ssse3")]] void text_planes_ssse3(const Cell* __restrict cells,
                                                std::uint8_t* __restrict chars,
                                                std::uint8_t* __restrict colours) {
    static_assert(sizeof(Cell) == 3 && offsetof(Cell, ch) == 0 && offsetof(Cell, fg) == 1 &&
                  offsetof(Cell, bg) == 2 && kPageCells % 16 == 0);
    // pick[kind][vector]: byte k of the result is byte 3k + kind of the 48, when it lies in
    // that vector (-128 gives 0).
    alignas(16) std::int8_t pick[3][3][16];
    for (int kind = 0; kind < 3; ++kind)
        for (int vector = 0; vector < 3; ++vector)
            for (int k = 0; k < 16; ++k) {
                const int from = 3 * k + kind;
                pick[kind][vector][k] =
                    from / 16 == vector ? static_cast<std::int8_t>(from % 16) : std::int8_t{-128};
            }
    __m128i masks[3][3];
    for (int kind = 0; kind < 3; ++kind)
        for (int vector = 0; vector < 3; ++vector)
            masks[kind][vector] =
                _mm_load_si128(reinterpret_cast<const __m128i*>(pick[kind][vector]));
    const __m128i high = _mm_set1_epi8(static_cast<char>(0xF0));
    const auto* from = reinterpret_cast<const std::uint8_t*>(cells);
    for (std::size_t i = 0; i < kPageCells; i += 16, from += 48) {
        const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32))};
        __m128i kinds[3];
        for (int kind = 0; kind < 3; ++kind)
            kinds[kind] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], masks[kind][0]),
                                                    _mm_shuffle_epi8(v[1], masks[kind][1])),
                                       _mm_shuffle_epi8(v[2], masks[kind][2]));
        // The colour byte: the foreground, and the background's low four bits above it.
        const __m128i colour =
            _mm_or_si128(kinds[1], _mm_and_si128(_mm_slli_epi16(kinds[2], 4), high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chars + i), kinds[0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colours + i), colour);
    }
}

const bool kHasSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#endif

// Four pixels of two bits to a byte, the leftmost in the highest bits.
void pixel_plane(const std::uint8_t* __restrict from, std::uint8_t* __restrict to) {
    for (std::size_t i = 0; i < kPixelBytes; ++i, from += 4)
        to[i] =
            static_cast<std::uint8_t>((from[0] << 6) | (from[1] << 4) | (from[2] << 2) | from[3]);
}

void graphics_text_planes(const GraphicsTextCell* __restrict cells, std::uint8_t* __restrict chars,
                          std::uint8_t* __restrict colours) {
    for (std::size_t i = 0; i < kGraphicsCells; ++i) {
        chars[i] = cells[i].ch;
        colours[i] = cells[i].colour;
    }
}

}  // namespace

std::vector<std::uint8_t> save_display(const Display& d) {
    std::vector<std::uint8_t> out;
    save_display(d, out);
    return out;
}

void save_display(const Display& d, std::vector<std::uint8_t>& out) {
    // Every byte of OUT is written below, so what it held before cannot show through.
    out.resize(display_image_size(d.memory_.size()));
    std::uint8_t* at = std::copy(kTag, kTag + sizeof kTag, out.data());
    *at++ = kLayout;
    const GraphicsScreen& g = d.graphics_;
    const std::uint8_t settings[kSettings] = {static_cast<std::uint8_t>(d.mode_),
                                              d.colour_signal_,
                                              d.fg_,
                                              d.bg_,
                                              d.border_,
                                              static_cast<std::uint8_t>(d.active_page_),
                                              static_cast<std::uint8_t>(d.visible_page_),
                                              static_cast<std::uint8_t>(d.row_),
                                              static_cast<std::uint8_t>(d.column_),
                                              d.wrap_pending_,
                                              d.cursor_visible_,
                                              static_cast<std::uint8_t>(d.cursor_first_),
                                              static_cast<std::uint8_t>(d.cursor_last_),
                                              static_cast<std::uint8_t>(d.graphics_text_colour_),
                                              static_cast<std::uint8_t>(g.background_),
                                              static_cast<std::uint8_t>(g.palette_),
                                              static_cast<std::uint8_t>(g.draw_colour_),
                                              0};
    at = std::copy(settings, settings + kSettings, at);
    at = put32(at, g.pen_x_);
    at = put32(at, g.pen_y_);
    at = put32(at, static_cast<std::int32_t>(d.memory_.size()));
    for (const auto& [address, value] : d.memory_) {
        at = put32(at, address);
        *at++ = value;
    }
    // Each page's cells lie one after another, the pages too: the characters of every page,
    // then the colours of every page.
    for (int page = 0; page < TextScreen::page_count; ++page) {
        const Cell* cells = &d.text_.cell(page, 1, 1);
        std::uint8_t* chars = at + page * kPageCells;
        std::uint8_t* colours = at + kTextCells + page * kPageCells;
#if defined(__x86_64__) || defined(__i386__)
        if (kHasSsse3) {
            text_planes_ssse3(cells, chars, colours);
            continue;
        }
#endif
        text_planes(cells, chars, colours);
    }
    at += 2 * kTextCells;
    pixel_plane(g.pixels_.data(), at);
    at += kPixelBytes;
    graphics_text_planes(&g.text_cells_[0][0], at, at + kGraphicsCells);
}

namespace {

// Checks that IN is bytes save_display can have given (a CourseDataError saying what is wrong
// when not) and returns its display memory bytes.
std::map<int, std::uint8_t> checked_memory(std::span<const std::uint8_t> in) {
    if (in.size() < kFixed || std::memcmp(in.data(), kTag, sizeof kTag) != 0)
        bad("does not start as a screen saved by `course` does");
    if (in[4] != kLayout)
        bad("has the layout " + std::to_string(in[4]) + ", which this program does not know");
    const std::uint8_t* s = in.data() + 5;
    const auto memory_bytes = static_cast<std::uint32_t>(get32(s + kSettings + 8));
    if (memory_bytes > in.size() / 5 || in.size() != display_image_size(memory_bytes))
        bad("has " + std::to_string(in.size()) + " bytes where " +
            std::to_string(display_image_size(memory_bytes)) + " belong");
    const auto check = [](bool fits, const char* what) {
        if (!fits) bad("has " + std::string(what) + " out of range");
    };
    check(s[0] <= 2, "the screen mode");
    check(s[1] <= 1 && s[9] <= 1 && s[10] <= 1, "a switch");
    check(s[2] <= 15 && s[3] <= 7 && s[4] <= 15, "a text colour");
    check(s[5] < TextScreen::page_count && s[6] < TextScreen::page_count, "a text page");
    const int columns = s[0] == static_cast<int>(ScreenMode::text80) ? 80 : 40;
    check(s[7] >= 1 && s[7] <= TextScreen::rows && s[8] >= 1 && s[8] <= columns, "the cursor");
    check(s[11] <= 31 && s[12] <= 31, "the cursor shape");
    check(s[13] <= 3 && s[14] <= 15 && s[15] <= 1 && s[16] <= 3 && s[17] == 0, "a graphics colour");

    const std::uint8_t* memory = s + kSettings + 12;
    std::map<int, std::uint8_t> memory_map;
    for (std::size_t i = 0; i < memory_bytes; ++i)
        memory_map[get32(memory + 5 * i)] = memory[5 * i + 4];
    if (memory_map.size() != memory_bytes) bad("gives a display memory byte twice");
    const std::uint8_t* chars = memory + 5 * memory_bytes;
    const std::uint8_t* colours = chars + kTextCells;
    const std::uint8_t* pixels = colours + kTextCells;
    const std::uint8_t* cell_chars = pixels + kPixelBytes;
    const std::uint8_t* cell_colours = cell_chars + kGraphicsCells;
    check(std::all_of(colours, colours + kTextCells, [](std::uint8_t c) { return c < 0x80; }),
          "a character's colour");
    check(std::all_of(cell_colours, cell_colours + kGraphicsCells,
                      [](std::uint8_t c) { return c <= 3; }),
          "a graphics character's colour");

    return memory_map;
}

}  // namespace

void check_display(std::span<const std::uint8_t> in) { checked_memory(in); }

void load_display(Display& d, std::span<const std::uint8_t> in) {
    // Everything is checked before anything of the display changes.
    std::map<int, std::uint8_t> memory_map = checked_memory(in);
    const std::uint8_t* s = in.data() + 5;
    const std::uint8_t* chars = s + kSettings + 12 + 5 * memory_map.size();
    const std::uint8_t* colours = chars + kTextCells;
    const std::uint8_t* pixels = colours + kTextCells;
    const std::uint8_t* cell_chars = pixels + kPixelBytes;
    const std::uint8_t* cell_colours = cell_chars + kGraphicsCells;

    d.mode_ = static_cast<ScreenMode>(s[0]);
    d.colour_signal_ = s[1] != 0;
    d.fg_ = s[2], d.bg_ = s[3], d.border_ = s[4];
    d.active_page_ = s[5], d.visible_page_ = s[6];
    d.row_ = s[7], d.column_ = s[8];
    d.wrap_pending_ = s[9] != 0;
    d.cursor_visible_ = s[10] != 0;
    d.cursor_first_ = s[11], d.cursor_last_ = s[12];
    d.graphics_text_colour_ = s[13];
    GraphicsScreen& g = d.graphics_;
    g.background_ = s[14], g.palette_ = s[15], g.draw_colour_ = s[16];
    g.pen_x_ = get32(s + kSettings);
    g.pen_y_ = get32(s + kSettings + 4);
    d.memory_ = std::move(memory_map);
    for (int page = 0; page < TextScreen::page_count; ++page)
        for (int row = 1; row <= TextScreen::rows; ++row)
            for (int column = 1; column <= TextScreen::max_columns; ++column) {
                const std::uint8_t colour = *colours++;
                d.text_.cell(page, row, column) =
                    Cell{*chars++, static_cast<std::uint8_t>(colour & 15),
                         static_cast<std::uint8_t>(colour >> 4)};
            }
    for (std::size_t i = 0; i < g.pixels_.size(); i += 4, ++pixels) {
        g.pixels_[i] = (*pixels >> 6) & 3;
        g.pixels_[i + 1] = (*pixels >> 4) & 3;
        g.pixels_[i + 2] = (*pixels >> 2) & 3;
        g.pixels_[i + 3] = *pixels & 3;
    }
    for (auto& row : g.text_cells_)
        for (GraphicsTextCell& cell : row) cell = GraphicsTextCell{*cell_chars++, *cell_colours++};
    d.touch();
}

}  // namespace pc
