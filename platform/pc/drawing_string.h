// Drawing strings on the graphics screen (BASIC's DRAW): pen moves U D L R E F G H, M with
// absolute or "+"/"-" relative targets, the "B" prefix (move without drawing), "C" colour,
// and "X" name ";" to run a named substring, all from the graphics screen's pen position.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/pc/graphics_screen.h"

namespace pc {

// Named substrings that "X" refers to (for example "RARROW$").
using DrawingStringNames = std::map<std::string, std::string, std::less<>>;

// Runs the commands at the pen position; the pen is left where the last command ended.
// A malformed string or an unknown name is a CourseDataError naming it.
void draw_string(GraphicsScreen& screen, std::string_view commands, const DrawingStringNames& names = {});

}  // namespace pc
