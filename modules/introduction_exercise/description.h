// What introduction_exercise needs: a criteria variant, its first section in the step's
// course text file, and in its own file the criteria sections that fit their rows; the
// writing help page of help.dat.
#pragma once

#include "frame/program_description.h"

namespace modules::introduction {

// The exercise's own course text file: it reads on there from the step's record pointer
// after the help pages, and leaves it open.
inline constexpr const char* kOwnText = "un1a.dat";

// The rows of the sections, each shown from its first row down to its last.
constexpr int kFirstSectionRow = 4;  // above the form, which starts on row 12
constexpr int kFirstSectionLastRow = 11;
constexpr int kCriteriaIntroductionRow = 14;
constexpr int kCriteriaIntroductionLastRow = 17;
constexpr int kCriterionRow = 18;  // a criterion and its feedback
constexpr int kCriterionLastRow = 21;
constexpr int kTryAgainRow = 21;
constexpr int kTryAgainLastRow = 23;
// Every variant reads three criteria, each followed by its feedback for Y and for N.
constexpr int kCriterionCount = 3;

frame::ProgramDescription description();

}  // namespace modules::introduction
