// What sales_call_report needs: a report kind, names for the cover page that fit its field,
// and the sections of course text around the learner's items.
#pragma once

#include "frame/program_description.h"

namespace modules::report {

// The cover page centres each of its texts in a field of this many characters; a text keeps
// a blank at either end when it is at most two characters shorter.
constexpr int kCoverField = 45;
constexpr int kCoverTextMost = kCoverField - 2;

frame::ProgramDescription description();

}  // namespace modules::report
