// What the page makes of the server's messages, in C++: the screen image it draws, its text
// copy and the tones and other records it got. Tests compare it with pc::render_display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/render.h"

namespace test_support {

class PageModel {
  public:
    // Applies one message; false (with `problem`) when the page could not read it.
    bool apply(std::string_view message);

    pc::Image image() const;   // as the canvas shows it
    std::string text() const;  // the text copy: 25 rows, each ending in a line break

    bool has_hello = false;
    int mode = 0, border = 0;
    std::vector<std::pair<double, double>> tones;
    std::vector<std::string> printouts, ended;
    int bells = 0, waits = 0;
    std::vector<std::string> watchers;  // who watches, as the last watched record said
    int watched_records = 0;
    std::string problem;

  private:
    void draw_cell(int row, int column);
    std::vector<std::uint8_t> font_ = std::vector<std::uint8_t>(2048);
    std::uint32_t rgb_[16] = {};
    char32_t unicode_[256] = {};
    std::vector<std::uint8_t> cells_ = std::vector<std::uint8_t>(25 * 80 * 2);
    std::vector<std::uint8_t> graphics_ = std::vector<std::uint8_t>(320 * 200);
    int colours_[4] = {0, 3, 5, 7};
    struct Cursor {
        bool shown = false;
        int row = 1, column = 1, first = 6, last = 7;
    } cursor_;
    std::vector<std::string> text_rows_ = std::vector<std::string>(25);
};

}  // namespace test_support
