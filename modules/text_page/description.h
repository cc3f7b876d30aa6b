// What text_page needs: a hand-back, the picture store and the course text under its frame.
#pragma once

#include "frame/program_description.h"

namespace modules::page {

// The picture store is placed here, above the frame.
constexpr frame::ScreenPlace kStorePlace{0, 0};
// The text: one record a row from kFirstTextRow; it must end by kLastTextRow.
constexpr int kFirstTextRow = 12;
constexpr int kLastTextRow = 25;

frame::ProgramDescription description();

}  // namespace modules::page
