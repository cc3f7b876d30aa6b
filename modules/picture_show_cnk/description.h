// What picture_show_cnk needs: four animation pictures in two slots, a closing picture and
// the course text under it.
#pragma once

#include <array>
#include <cstddef>

#include "frame/program_description.h"

namespace modules::show_cnk {

constexpr std::size_t kSlotABytes = 9102;
constexpr std::size_t kSlotBBytes = 2550;

// The animation shows its pictures in turn at one place: a pair, then a second pair.
inline constexpr const char* kFirstPair[2] = {"CNKO.SCR", "CNK1.SCR"};
inline constexpr const char* kSecondPair[2] = {"Cnb2.SCR", "CNb3.SCR"};
constexpr frame::ScreenPlace kAnimationPlace{85, 60};
// The closing picture, in slot A, and the text under it: one record a row from kFirstTextRow.
inline constexpr const char* kClosingPicture = "csit.scr";
constexpr frame::ScreenPlace kClosingPlace{0, 30};
constexpr int kFirstTextRow = 20;
constexpr int kLastTextRow = 25;
// Each record runs on into the next row, so one on row 24 scrolls the screen: the records
// must end on this row.
constexpr int kLastUnscrolledRow = 23;

frame::ProgramDescription description();

}  // namespace modules::show_cnk
