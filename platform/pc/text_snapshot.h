// The visible screen as text: what a trainer or a test reads instead of pixels.
#pragma once

#include <string>

#include "platform/pc/display.h"

namespace pc {

// The 25 rows of the visible text page (or, on the graphics screen, the characters printed
// there whose cells still show them) as UTF-8, one line per row, trailing blanks kept so
// columns line up.
std::string text_snapshot(const Display& display);

// The colours of the same cells: for each row a line of foreground digits (hex 0-f), then a
// line of background digits, rows in order. On the graphics screen, the text colour (1-3) of
// each character cell and "." where no text shows.
std::string colour_snapshot(const Display& display);

// One row of the visible screen as UTF-8 with trailing blanks removed (for tests).
std::string screen_row(const Display& display, int row);

}  // namespace pc
