// What question_exercise needs: the checklist's base row, the checklist length and a variant
// (module_arg2 to module_arg4), its first section in the step's course text file, the
// checklist and feedback sections in its own file, and the writing help page of help.dat.
#pragma once

#include "frame/program_description.h"

namespace modules::question {

// module_arg2 is the checklist's base row b: the checklist takes rows 1 to b + 1 (its items
// from kFirstItemRow on), the question under check rows b + 2 to b + 4 (at most to
// kQuestionLastRow) and its feedback rows b + 6 to kFeedbackLastRow.
constexpr int kFirstItemRow = 6;
constexpr int kQuestionLastRow = 24;
constexpr int kFeedbackLastRow = 25;
constexpr int checklist_last_row(int base_row) { return base_row + 1; }
constexpr int question_first_row(int base_row) { return base_row + 2; }
constexpr int question_last_row(int base_row) { return base_row + 4; }
constexpr int feedback_first_row(int base_row) { return base_row + 6; }
// The instructions are shown from row 1 above the entry form; the concepts help page from
// the help pages' text row.
constexpr int kFirstSectionLastRow = 12;

frame::ProgramDescription description();

}  // namespace modules::question
