// What framed_text needs: a frame style, a start row and column, a hand-back, the course text
// shown from there, the bullet picture for every "*" in it, and for style "1" the picture
// store above the frame.
#pragma once

#include <cstddef>

#include "frame/program_description.h"

namespace modules::framed {

// The bullet picture, loaded into a slot of this size.
inline constexpr const char* kBulletPicture = "ALPO.scr";
constexpr std::size_t kBulletSlotBytes = 102;
// Style "1" places the picture store here, above its frame.
constexpr frame::ScreenPlace kStorePlace{4, 4};
// The text starts at a row and column within these; it runs on to the last row.
constexpr int kLastRow = 25;
constexpr int kLastColumn = 39;

// Where the bullet of the `position`-th character (from 1) of a record shown from (row,
// column) goes: two pixels left of the character's cell and one pixel below its top.
constexpr frame::ScreenPlace bullet_place(int row, int column, int position) {
    return {(column + position) * 8 - 18, row * 8 - 7};
}

frame::ProgramDescription description();

}  // namespace modules::framed
