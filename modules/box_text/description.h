// What box_text needs: a box layout and the course text blocks that its boxes and the texts
// above and below them hold.
#pragma once

#include <array>

#include "frame/program_description.h"

namespace modules::boxes {

// A layout by module_arg1: its first box (rows and columns), how far each further box moves
// (`step` rows down and twice as many columns right), how many boxes it has and where the
// texts above and below them start (0: none). The text above ends on the row above the first
// box, the text below on kLastBelowRow.
struct BoxLayout {
    long number;
    int top, bottom, left, right;
    int step;
    int boxes;
    int above_row;
    int below_row;

    int box_top(int k) const { return top + k * step; }  // box k from 0
    int box_bottom(int k) const { return bottom + k * step; }
};
constexpr int kLastBelowRow = 24;

constexpr std::array<BoxLayout, 3> kLayouts{{
    {1, 6, 16, 5, 55, 3, 2, 2, 21},
    {2, 5, 10, 5, 50, 2, 5, 0, 0},
    {3, 5, 12, 5, 50, 5, 3, 1, 0},
}};

// The layout of that number, or nothing.
const BoxLayout* layout(long number);

frame::ProgramDescription description();

}  // namespace modules::boxes
