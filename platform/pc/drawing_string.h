// Drawing strings on the graphics screen (BASIC's DRAW): pen moves U D L R E F G H, M with
// absolute or "+"/"-" relative targets, the "B" prefix (move without drawing), "C" colour,
// and "X" name ";" to run a named substring, all from the graphics screen's pen position.
//
//   U n, D n, L n, R n   a line n pixels up, down, left or right (y grows downwards)
//   E n, F n, G n, H n   a diagonal line n across and n up or down: E up-right, F down-right,
//                        G down-left, H up-left
//   M x,y                a line to (x, y); with a sign before x ("M+5,-3") relative to the pen
//   B                    the next move only moves the pen
//   C n                  the colour of this and later strings (low two bits), 3 until set
//   X name;              runs the named string at the pen
// Every move leaves the pen at its far point. Numbers may carry a sign ("E+12" is "E12"; a
// minus turns the move round). Letters may be capital or small; blanks and ";" between
// commands are ignored.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/pc/graphics_screen.h"

namespace pc {

// Named substrings that "X" refers to (for example "RARROW$"), found whatever their case.
using DrawingStringNames = std::map<std::string, std::string, std::less<>>;

// Runs the commands at the pen position; the pen is left where the last command ended.
// A malformed string (an unknown command, a missing number, "X" without ";"), an unknown
// name or names that run each other without end is a CourseDataError naming the string;
// what the string drew before the fault stays drawn.
void draw_string(GraphicsScreen& screen, std::string_view commands,
                 const DrawingStringNames& names = {});

}  // namespace pc
