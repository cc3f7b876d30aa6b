// The PC text screen: 25 rows of 80 or 40 cells, several pages, 16 colours.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = 7;  // 0-15
    std::uint8_t bg = 0;  // 0-7
    bool operator==(const Cell&) const = default;
};

// Screen memory of the text modes. Rows and columns count from 1. Each page holds a full
// 80-column grid; in 40-column mode only columns 1-40 are in use.
class TextScreen {
  public:
    static constexpr int rows = 25;
    static constexpr int max_columns = 80;
    static constexpr int page_count = 4;

    using Page = std::array<std::array<Cell, max_columns>, rows>;

    const Cell& cell(int page, int row, int column) const {
        return pages_[page][row - 1][column - 1];
    }
    Cell& cell(int page, int row, int column) { return pages_[page][row - 1][column - 1]; }

    // Fills a page with blanks in the given colours.
    void clear_page(int page, std::uint8_t fg, std::uint8_t bg);
    // Clears every page (a mode switch).
    void clear_all();
    // Moves rows first+1..last up by one on a page and blanks row `last`.
    void scroll_up(int page, int first, int last, std::uint8_t fg, std::uint8_t bg);

  private:
    std::array<Page, page_count> pages_{};
};

}  // namespace pc
