// Screens the terminal benchmarks draw: a full page of course text, and a busy graphics
// screen with lines across every row.
#pragma once

#include <string>

#include "platform/pc/display.h"

namespace bench_support {

// A full screen of course text: 24 rows of words in a few colours, as a text page looks.
inline void fill_text(pc::Display& display, char seed) {
    for (int row = 1; row <= 24; ++row) {
        display.set_foreground(row % 3 == 0 ? 14 : 15);
        display.set_background(1);
        display.locate(row, 1);
        std::string line;
        while (line.size() < 79)
            line +=
                std::string(1 + (row + line.size()) % 7, static_cast<char>(seed + row % 20)) + " ";
        display.print(line.substr(0, 79));
    }
}

// A busy graphics screen: lines across every row, a filled block, graphics text.
inline void fill_lines(pc::Display& display, char seed) {
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().set_background(1);
    for (int y = 0; y < 200; y += 4)
        display.graphics().line(0, y, 319, 199 - y, (y / 4 + seed) & 3);
    display.graphics().filled_box(20, 120, 300, 190, 2);
    for (int row = 2; row <= 12; row += 2) {
        display.locate(row, 3);
        display.print(std::string(30, static_cast<char>(seed + row)));
    }
}

}  // namespace bench_support
