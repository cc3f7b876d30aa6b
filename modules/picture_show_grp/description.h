// What picture_show_grp needs: two animation pictures and three blocks of course text.
#pragma once

#include <cstddef>

#include "frame/program_description.h"

namespace modules::show_grp {

// Both pictures are loaded into slots of this size and shown in turn at one place.
constexpr std::size_t kSlotBytes = 6224;
inline constexpr const char* kPictures[2] = {"GRP3.SCR", "GRP4.SCR"};
constexpr frame::ScreenPlace kPicturePlace{50, 23};

// Where the text blocks are shown, one record a row: the first from row 1, column 9, down to
// kFirstBlockLastRow; the second and the third from row 16, column 5, down to kLastRow.
constexpr int kFirstBlockRow = 1;
constexpr int kFirstBlockColumn = 9;
constexpr int kFirstBlockLastRow = 15;
constexpr int kLaterBlockRow = 16;
constexpr int kLaterBlockColumn = 5;
constexpr int kLastRow = 24;
// Each record runs on into the next row, so one on row 24 scrolls the screen: the later
// blocks must end on this row.
constexpr int kLastUnscrolledRow = 23;

frame::ProgramDescription description();

}  // namespace modules::show_grp
