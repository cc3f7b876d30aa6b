// What steps_diagram needs: a variant letter and, for the staircase, the step under
// discussion and the course text above it.
#pragma once

#include "frame/program_description.h"

namespace modules::steps {

// The variants by the first character of module_arg1.
constexpr char kStaircase = 'A';
constexpr char kGoodPath = 'B';
constexpr char kPoorPath = 'C';

// The staircase's text: each record without its first kSkippedCharacters, running on from
// (kTextRow, kTextColumn) over the 40-column rows; it must end by kTextLastRow, above the
// staircase.
constexpr int kTextRow = 2;
constexpr int kTextColumn = 4;
constexpr int kSkippedCharacters = 2;
constexpr int kTextLastRow = 6;

frame::ProgramDescription description();

}  // namespace modules::steps
