// What the terminal shows for the display: a grid of 80 x 25 character cells in PC colours.
// The text screens map cell for cell (a 40-column cell takes two terminal columns); the
// graphics screen is drawn with block symbols, and its text cells as the characters themselves.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/pc/display.h"

namespace frontends {

struct TermCell {
    char32_t ch = U' ';   // 0: covered by the double-width character to its left
    std::uint8_t fg = 7;  // PC colour 0-15
    std::uint8_t bg = 0;  // PC colour 0-15
    bool operator==(const TermCell&) const = default;
};

struct TermCursor {
    bool visible = false;
    int row = 1, column = 1;  // terminal cell within the frame, from 1
    bool block = false;       // a block cursor, else an underline
    bool operator==(const TermCursor&) const = default;
};

struct TermFrame {
    static constexpr int rows = 25;
    static constexpr int columns = 80;

    std::array<std::array<TermCell, columns>, rows> cells{};
    TermCursor cursor;
    int surround = 0;  // PC colour of the terminal around the screen (the PC's border)

    const TermCell& at(int row, int column) const { return cells[row - 1][column - 1]; }
    TermCell& at(int row, int column) { return cells[row - 1][column - 1]; }
    bool operator==(const TermFrame&) const = default;
};

// The two terminal cells that show one PC character twice as wide (40-column text and
// graphics text). With `wide_letters`, letters, digits and signs are the terminal's own
// double-width forms of them, which take both cells (the second is 0), so words read as the
// PC shows them, wide letters side by side. Otherwise, and for the other characters, the
// character and a blank, except that blocks, shades and lines that run on to the right fill
// both, so boxes and bars stay unbroken.
std::pair<char32_t, char32_t> wide_halves(std::uint8_t ch, bool wide_letters = false);

// True while the pixels of graphics text cell (row, column) still show the glyph printed
// there, in its colour on colour 0.
bool graphics_cell_shows_text(const pc::GraphicsScreen& screen, int row, int column);

// Builds frames from the display. Holds the symbol renderer for the graphics screen, which
// is costly to set up, so one composer serves a whole run.
class FrameComposer {
  public:
    FrameComposer();
    ~FrameComposer();
    FrameComposer(const FrameComposer&) = delete;
    FrameComposer& operator=(const FrameComposer&) = delete;

    TermFrame compose(const pc::Display& display);

    // Whether 40-column characters use the terminal's double-width letters (see wide_halves);
    // on unless turned off for a terminal whose font has none.
    void set_wide_letters(bool on) { wide_letters_ = on; }

  private:
    void compose_text(const pc::Display& display, TermFrame& frame) const;
    void compose_graphics(const pc::Display& display, TermFrame& frame);

    struct SymbolRenderer;
    std::unique_ptr<SymbolRenderer> symbols_;
    bool wide_letters_ = true;
};

}  // namespace frontends
