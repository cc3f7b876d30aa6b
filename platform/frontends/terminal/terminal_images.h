// The graphics screen as a picture, for terminals that show pixels: sixels, the kitty image
// protocol or iTerm2's inline images. The picture is the PC's 320 x 200 pixels enlarged by a
// whole number, so that every PC pixel is the same square of terminal pixels, in the middle
// of the cells the 80 x 25 screen takes; the rest of those cells is the border colour.
// Terminals that show no pixels get the block symbols of terminal_frame.h instead.
//
// libchafa tells which terminal shows what; the pictures are encoded here, as libchafa 1.12
// resamples a sixel image to a height of whole sixel bands, alters the last byte of every
// chunk of a kitty image, and sends iTerm2 images as uncompressed TIFF (1.4 MB a screen).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/render.h"

namespace frontends {

// How the graphics screen is shown.
enum class TerminalGraphics { symbols, sixels, kitty, iterm };

// The learner's choice (`--terminal-graphics`): one of the ways, or `automatic` (what the
// terminal is known to show).
enum class GraphicsChoice { automatic, symbols, sixels, kitty, iterm };

// "auto", "symbols", "sixels", "kitty" or "iterm"; nothing for any other text.
std::optional<GraphicsChoice> parse_graphics_choice(std::string_view text);
std::string_view graphics_name(TerminalGraphics graphics);

// What a terminal with this environment ("NAME=value" entries) shows, from libchafa's table of
// terminals: the kitty protocol, iTerm2 images or sixels where it speaks one (in that order),
// else symbols. Inside tmux or screen it is symbols, as they do not pass images on.
TerminalGraphics detect_graphics(const std::vector<std::string>& environment);

// The process's own environment, for detect_graphics.
std::vector<std::string> process_environment();

// The size of one terminal cell in pixels; 0 x 0 when the terminal does not say.
struct CellPixels {
    int width = 0;
    int height = 0;
    bool known() const { return width > 0 && height > 0; }
};

// From the terminal on `fd` (its window size in pixels over its size in cells).
CellPixels cell_pixels(int fd);

// The largest whole number by which the 320 x 200 screen fits in 80 x 25 cells of this size;
// 0 when it does not fit even once.
int integer_scale(CellPixels cell);

// The picture of the cells the 80 x 25 screen takes: `screen` (320 x 200, as
// pc::render_display makes it) enlarged `scale` times, in the middle, on `surround`.
pc::Image screen_picture(const pc::Image& screen, CellPixels cell, int scale,
                         std::uint32_t surround);

// A sixel image of `picture` (at most 256 colours). Pixels keep their place exactly: the
// image is as high as the picture, the rows of the last band past it are left unpainted.
std::string encode_sixels(const pc::Image& picture);

// A kitty protocol image of `picture`, shown over `columns` x `rows` cells: its RGB pixels
// compressed with zlib, in base64 chunks of 4096 characters. The terminal is asked to keep
// the cursor where it is and to send no reply.
std::string encode_kitty(const pc::Image& picture, int columns, int rows);

// An iTerm2 inline image of `picture` as a PNG file, shown over `columns` x `rows` cells; the
// terminal is asked to keep the cursor where it is.
std::string encode_iterm(const pc::Image& picture, int columns, int rows);

// Shows the graphics screen as pixels and remembers what it showed, so that an unchanged
// screen is not sent again. Not for `symbols`.
class TerminalImages {
  public:
    explicit TerminalImages(TerminalGraphics graphics);
    ~TerminalImages() = default;
    TerminalImages(const TerminalImages&) = delete;
    TerminalImages& operator=(const TerminalImages&) = delete;

    TerminalGraphics graphics() const { return graphics_; }

    // The bytes that show `screen` (as pc::render_display makes it) over the 80 x 25 cells
    // whose top left cell is (top, left), counted from 0, in cells of `cell` pixels; empty
    // when that is what the terminal shows already, unless `again` (the cells under it were
    // written over). The cursor is where it was after them.
    std::string show(const pc::Image& screen, std::uint32_t surround, int top, int left,
                     CellPixels cell, bool again = false);
    // The last screen again, at a new place or size (after the terminal was resized).
    std::string show_again(int top, int left, CellPixels cell);
    // The bytes that take the picture away where the terminal keeps pictures apart from its
    // text (kitty); elsewhere text written over the cells replaces it. Forgets the picture.
    std::string remove();
    // The bytes that take the picture away for a while, as remove does, but keep it to be
    // shown again by show_again.
    std::string hide();
    bool showing() const { return showing_; }
    // Taken away by hide, and not shown again yet.
    bool hidden() const { return !showing_ && !screen_.pixels.empty(); }

  private:
    std::string encode(const pc::Image& picture, int columns, int rows);

    TerminalGraphics graphics_;
    bool showing_ = false;
    pc::Image screen_;
    std::uint32_t surround_ = 0;
    int top_ = -1, left_ = -1;
    CellPixels cell_;
};

}  // namespace frontends
