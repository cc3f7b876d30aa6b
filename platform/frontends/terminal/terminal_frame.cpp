#include "platform/frontends/terminal/terminal_frame.h"

#include <chafa.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/pc/font8x8.h"
#include "platform/pc/render.h"

namespace frontends {
namespace {

// How a box-drawing character of code page 437 runs on to the right: not at all, with a
// single line or with a double line.
enum class RightArm { none, single, dual };

RightArm right_arm(std::uint8_t ch) {
    static constexpr std::string_view single =
        "\xC0\xC1\xC2\xC3\xC4\xC5\xC7\xD0\xD2\xD3\xD6\xD7\xDA";  // └┴┬├─┼╟╨╥╙╓╫┌
    static constexpr std::string_view dual =
        "\xC6\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD1\xD4\xD5\xD8";  // ╞╚╔╩╦╠═╬╧╤╘╒╪
    if (single.find(static_cast<char>(ch)) != std::string_view::npos) return RightArm::single;
    if (dual.find(static_cast<char>(ch)) != std::string_view::npos) return RightArm::dual;
    return RightArm::none;
}

constexpr char32_t kFullBlock = U'\u2588';

int pc_colour_nearest(std::uint32_t rgb, const std::array<int, 4>& candidates) {
    auto distance = [rgb](int colour) {
        const std::uint32_t c = pc::pc_colour_rgb(colour);
        int sum = 0;
        for (int shift : {16, 8, 0}) {
            const int d =
                static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((c >> shift) & 0xFF);
            sum += d * d;
        }
        return sum;
    };
    return *std::min_element(candidates.begin(), candidates.end(),
                             [&](int a, int b) { return distance(a) < distance(b); });
}

// A cell of one colour is a blank in that colour, whichever symbol chafa chose for it.
TermCell symbol_cell(char32_t symbol, std::uint8_t fg, std::uint8_t bg) {
    if (symbol == kFullBlock) return TermCell{U' ', fg, fg};
    if (symbol == U' ' || fg == bg) return TermCell{U' ', bg, bg};
    return TermCell{symbol, fg, bg};
}

void put_wide(TermFrame& frame, int row, int pc_column, std::uint8_t ch, std::uint8_t fg,
              std::uint8_t bg, bool wide_letters) {
    const auto [left, right] = wide_halves(ch, wide_letters);
    frame.at(row, 2 * pc_column - 1) = TermCell{left, fg, bg};
    frame.at(row, 2 * pc_column) = TermCell{right, fg, bg};
}

}  // namespace

std::pair<char32_t, char32_t> wide_halves(std::uint8_t ch, bool wide_letters) {
    // Unicode's fullwidth forms of ASCII's printable characters, from U+FF01 on.
    if (wide_letters && ch > 0x20 && ch < 0x7F) return {U'\uFF01' + (ch - 0x21), 0};
    const char32_t shown = pc::cp437_to_unicode(ch);
    switch (ch) {
        case 176:
        case 177:
        case 178:
        case 219:
        case 220:
        case 223:  // shades and blocks
            return {shown, shown};
        case 221:
            return {kFullBlock, U' '};  // left half block
        case 222:
            return {U' ', kFullBlock};  // right half block
        default:
            break;
    }
    switch (right_arm(ch)) {
        case RightArm::single:
            return {shown, U'\u2500'};
        case RightArm::dual:
            return {shown, U'\u2550'};
        case RightArm::none:
            break;
    }
    return {shown, U' '};
}

bool graphics_cell_shows_text(const pc::GraphicsScreen& screen, int row, int column) {
    const pc::GraphicsTextCell& cell = screen.text_cell(row, column);
    if (cell.ch == 0) return false;
    const auto& glyph = pc::font8x8()[cell.ch];
    const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx) {
            const int expected = (glyph[dy] & (0x80 >> dx)) ? cell.colour : 0;
            if (screen.pixel(x0 + dx, y0 + dy) != expected) return false;
        }
    return true;
}

namespace {
// Which graphics text cells (40 x 25) show their text now.
using TextShown =
    std::array<std::array<bool, pc::GraphicsScreen::text_columns>, pc::GraphicsScreen::text_rows>;
}  // namespace

// libchafa's canvas for one terminal cell, set up once. A terminal cell covers 4 x 8 PC
// pixels; each is doubled across, so that the cell is exactly the 8 x 8 pixels chafa matches
// its symbols against and no pixel is resampled. Only cells whose pixels changed since the
// last frame are drawn again, and only those that need a symbol: a cell of one colour is a
// blank, and a cell that shows graphics text is shown as that character.
struct FrameComposer::SymbolRenderer {
    static constexpr int cell_width = pc::GraphicsScreen::width / TermFrame::columns;  // PC pixels
    static constexpr int cell_height = pc::GraphicsScreen::height / TermFrame::rows;

    ChafaSymbolMap* symbol_map = nullptr;
    ChafaCanvasConfig* config = nullptr;
    ChafaCanvas* canvas = nullptr;

    // What the cells were drawn from, and what they came out as.
    bool drawn = false;
    std::array<std::uint8_t, pc::GraphicsScreen::width * pc::GraphicsScreen::height> pixels{};
    std::array<int, 4> colours{};
    std::array<std::array<TermCell, TermFrame::columns>, TermFrame::rows> cells{};
    std::array<std::array<bool, TermFrame::columns>, TermFrame::rows> left_to_text{};

    SymbolRenderer() {
        // One cell is too little work to share out: threads would only add their start-up.
        chafa_set_n_threads(1);
        symbol_map = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(
            symbol_map,
            static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
        config = chafa_canvas_config_new();
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
        chafa_canvas_config_set_geometry(config, 1, 1);
        chafa_canvas_config_set_cell_geometry(config, CHAFA_SYMBOL_WIDTH_PIXELS,
                                              CHAFA_SYMBOL_HEIGHT_PIXELS);
        chafa_canvas_config_set_symbol_map(config, symbol_map);
        chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
        canvas = chafa_canvas_new(config);
    }
    ~SymbolRenderer() {
        chafa_canvas_unref(canvas);
        chafa_canvas_config_unref(config);
        chafa_symbol_map_unref(symbol_map);
    }
    SymbolRenderer(const SymbolRenderer&) = delete;
    SymbolRenderer& operator=(const SymbolRenderer&) = delete;

    template <typename Visit>
    static void for_each_pixel(int row, int column, Visit visit) {
        for (int y = row * cell_height; y < (row + 1) * cell_height; ++y)
            for (int x = column * cell_width; x < (column + 1) * cell_width; ++x)
                visit(y * pc::GraphicsScreen::width + x);
    }

    bool cell_changed(const pc::GraphicsScreen& screen, int row, int column) const {
        bool changed = false;
        for_each_pixel(row, column,
                       [&](int i) { changed = changed || screen.pixels()[i] != pixels[i]; });
        return changed;
    }

    // The pixel value the whole cell has, or -1 when it has more than one.
    static int single_value(const pc::GraphicsScreen& screen, int row, int column) {
        const int first =
            screen.pixels()[row * cell_height * pc::GraphicsScreen::width + column * cell_width];
        bool single = true;
        for_each_pixel(row, column, [&](int i) { single = single && screen.pixels()[i] == first; });
        return single ? first : -1;
    }

    TermCell draw_symbol(const pc::Image& image, int row, int column) {
        std::array<std::uint8_t, CHAFA_SYMBOL_WIDTH_PIXELS * CHAFA_SYMBOL_HEIGHT_PIXELS * 3> rgb{};
        std::uint8_t* out = rgb.data();
        for_each_pixel(row, column, [&](int i) {
            const std::uint32_t pixel = image.pixels[static_cast<std::size_t>(i)];
            for (int twice = 0; twice < 2; ++twice) {
                *out++ = static_cast<std::uint8_t>(pixel >> 16);
                *out++ = static_cast<std::uint8_t>(pixel >> 8);
                *out++ = static_cast<std::uint8_t>(pixel);
            }
        });
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(),
                                     CHAFA_SYMBOL_WIDTH_PIXELS, CHAFA_SYMBOL_HEIGHT_PIXELS,
                                     CHAFA_SYMBOL_WIDTH_PIXELS * 3);
        gint fg = 0, bg = 0;
        chafa_canvas_get_colors_at(canvas, 0, 0, &fg, &bg);
        return symbol_cell(
            chafa_canvas_get_char_at(canvas, 0, 0),
            static_cast<std::uint8_t>(pc_colour_nearest(static_cast<std::uint32_t>(fg), colours)),
            static_cast<std::uint8_t>(pc_colour_nearest(static_cast<std::uint32_t>(bg), colours)));
    }

    // Brings the cells up to date with the screen, whose pixels show in `screen_colours`.
    void update(const pc::Display& display, const std::array<int, 4>& screen_colours,
                const TextShown& text) {
        const pc::GraphicsScreen& screen = display.graphics();
        const bool all = !drawn || screen_colours != colours;
        colours = screen_colours;
        std::optional<pc::Image> image;
        for (int row = 0; row < TermFrame::rows; ++row)
            for (int column = 0; column < TermFrame::columns; ++column) {
                const bool shows_text = text[row][column / 2];
                if (!all && !cell_changed(screen, row, column) &&
                    !(left_to_text[row][column] && !shows_text))
                    continue;
                left_to_text[row][column] = false;
                if (const int value = single_value(screen, row, column); value >= 0) {
                    const auto colour = static_cast<std::uint8_t>(colours[value]);
                    cells[row][column] = TermCell{U' ', colour, colour};
                } else if (shows_text) {
                    left_to_text[row][column] = true;  // the character goes over it
                } else {
                    if (!image) image = pc::render_display(display);
                    cells[row][column] = draw_symbol(*image, row, column);
                }
            }
        pixels = screen.pixels();
        drawn = true;
    }
};

FrameComposer::FrameComposer() : symbols_(std::make_unique<SymbolRenderer>()) {}
FrameComposer::~FrameComposer() = default;

TermFrame FrameComposer::compose(const pc::Display& display) {
    TermFrame frame;
    if (display.is_graphics())
        compose_graphics(display, frame);
    else
        compose_text(display, frame);
    return frame;
}

void FrameComposer::compose_text(const pc::Display& display, TermFrame& frame) const {
    const int page = display.visible_page();
    const bool wide = display.columns() == 40;
    for (int row = 1; row <= pc::TextScreen::rows; ++row)
        for (int column = 1; column <= display.columns(); ++column) {
            const pc::Cell& cell = display.text().cell(page, row, column);
            if (wide)
                put_wide(frame, row, column, cell.ch, cell.fg, cell.bg, wide_letters_);
            else
                frame.at(row, column) = TermCell{pc::cp437_to_unicode(cell.ch), cell.fg, cell.bg};
        }
    frame.surround = display.border();

    // The cursor shows on the page that is written to, as on the PC.
    if (display.cursor_visible() && page == display.active_page()) {
        const int column = std::clamp(display.cursor_column(), 1, display.columns());
        frame.cursor.visible = true;
        frame.cursor.row = std::clamp(display.cursor_row(), 1, pc::TextScreen::rows);
        frame.cursor.column = wide ? 2 * column - 1 : column;
        frame.cursor.block = display.cursor_last_line() - display.cursor_first_line() >= 3;
    }
}

void FrameComposer::compose_graphics(const pc::Display& display, TermFrame& frame) {
    const pc::GraphicsScreen& screen = display.graphics();
    std::array<int, 4> colours{};
    for (int value = 0; value < 4; ++value)
        colours[value] = pc::graphics_pixel_colour(value, screen.background(), screen.palette());
    TextShown text{};
    for (int row = 1; row <= pc::GraphicsScreen::text_rows; ++row)
        for (int column = 1; column <= pc::GraphicsScreen::text_columns; ++column)
            text[row - 1][column - 1] = graphics_cell_shows_text(screen, row, column);

    symbols_->update(display, colours, text);
    frame.cells = symbols_->cells;
    for (int row = 1; row <= pc::GraphicsScreen::text_rows; ++row)
        for (int column = 1; column <= pc::GraphicsScreen::text_columns; ++column) {
            if (!text[row - 1][column - 1]) continue;
            const pc::GraphicsTextCell& cell = screen.text_cell(row, column);
            put_wide(frame, row, column, cell.ch,
                     static_cast<std::uint8_t>(colours[cell.colour & 3]),
                     static_cast<std::uint8_t>(colours[0]), wide_letters_);
        }
    frame.surround = colours[0];
}

}  // namespace frontends
