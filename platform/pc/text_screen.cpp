/*
 * Blanks and scrolls the cell grids of the text pages.
 */
#include "platform/pc/text_screen.h"

namespace pc {

void TextScreen::clear_page(int page, std::uint8_t fg, std::uint8_t bg) {
    for (auto& row : pages_[page])
        for (auto& c : row) c = Cell{' ', fg, bg};
}

void TextScreen::clear_all() {
    for (int p = 0; p < page_count; ++p) clear_page(p, 7, 0);
}

void TextScreen::scroll_up(int page, int first, int last, std::uint8_t fg, std::uint8_t bg) {
    auto& grid = pages_[page];
    // Working from the top down, each row is copied before it is overwritten. When first equals
    // last, nothing moves.
    for (int r = first; r < last; ++r) grid[r - 1] = grid[r];
    for (auto& c : grid[last - 1]) c = Cell{' ', fg, bg};
}

}  // namespace pc
