#include "platform/frontends/terminal/terminal_frame.h"

#include <chafa.h>

#include <algorithm>
#include <string_view>
#include <vector>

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
              std::uint8_t bg) {
    const auto [left, right] = wide_halves(ch);
    frame.at(row, 2 * pc_column - 1) = TermCell{left, fg, bg};
    frame.at(row, 2 * pc_column) = TermCell{right, fg, bg};
}

}  // namespace

std::pair<char32_t, char32_t> wide_halves(std::uint8_t ch) {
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

// libchafa's canvas, set up once for the 80 x 25 cells of the graphics screen. Each PC pixel
// is doubled across, so that every terminal cell covers exactly 8 x 8 of the pixels chafa
// matches its symbols against and no pixel is resampled.
struct FrameComposer::SymbolRenderer {
    static constexpr int image_width = pc::GraphicsScreen::width * 2;
    static constexpr int image_height = pc::GraphicsScreen::height;

    ChafaSymbolMap* symbol_map = nullptr;
    ChafaCanvasConfig* config = nullptr;
    ChafaCanvas* canvas = nullptr;
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(image_width * image_height * 3);

    SymbolRenderer() {
        symbol_map = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(
            symbol_map,
            static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
        config = chafa_canvas_config_new();
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
        chafa_canvas_config_set_geometry(config, TermFrame::columns, TermFrame::rows);
        chafa_canvas_config_set_cell_geometry(config, CHAFA_SYMBOL_WIDTH_PIXELS,
                                              CHAFA_SYMBOL_HEIGHT_PIXELS);
        chafa_canvas_config_set_symbol_map(config, symbol_map);
        chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
        chafa_canvas_config_set_work_factor(config, 1.0f);
        canvas = chafa_canvas_new(config);
    }
    ~SymbolRenderer() {
        chafa_canvas_unref(canvas);
        chafa_canvas_config_unref(config);
        chafa_symbol_map_unref(symbol_map);
    }

    void draw(const pc::Image& image) {
        std::uint8_t* out = rgb.data();
        for (std::uint32_t pixel : image.pixels) {
            for (int twice = 0; twice < 2; ++twice) {
                *out++ = static_cast<std::uint8_t>(pixel >> 16);
                *out++ = static_cast<std::uint8_t>(pixel >> 8);
                *out++ = static_cast<std::uint8_t>(pixel);
            }
        }
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), image_width,
                                     image_height, image_width * 3);
    }
    char32_t symbol_at(int x, int y) const { return chafa_canvas_get_char_at(canvas, x, y); }
    std::pair<std::uint32_t, std::uint32_t> colours_at(int x, int y) const {
        gint fg = 0, bg = 0;
        chafa_canvas_get_colors_at(canvas, x, y, &fg, &bg);
        return {static_cast<std::uint32_t>(fg), static_cast<std::uint32_t>(bg)};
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
                put_wide(frame, row, column, cell.ch, cell.fg, cell.bg);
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

    symbols_->draw(pc::render_display(display));
    for (int y = 0; y < TermFrame::rows; ++y)
        for (int x = 0; x < TermFrame::columns; ++x) {
            const auto [fg_rgb, bg_rgb] = symbols_->colours_at(x, y);
            const auto fg = static_cast<std::uint8_t>(pc_colour_nearest(fg_rgb, colours));
            const auto bg = static_cast<std::uint8_t>(pc_colour_nearest(bg_rgb, colours));
            frame.cells[y][x] = symbol_cell(symbols_->symbol_at(x, y), fg, bg);
        }

    for (int row = 1; row <= pc::GraphicsScreen::text_rows; ++row)
        for (int column = 1; column <= pc::GraphicsScreen::text_columns; ++column) {
            if (!graphics_cell_shows_text(screen, row, column)) continue;
            const pc::GraphicsTextCell& text = screen.text_cell(row, column);
            put_wide(frame, row, column, text.ch,
                     static_cast<std::uint8_t>(colours[text.colour & 3]),
                     static_cast<std::uint8_t>(colours[0]));
        }
    frame.surround = colours[0];
}

}  // namespace frontends
