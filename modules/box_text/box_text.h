// box_text: blocks of course text on the 80-column text screen inside solid boxes of
// full-block characters, each box further down and to the right of the one before, with a
// space-bar pause between boxes. `module_arg1` chooses one of three fixed layouts.
#pragma once

#include "frame/lesson.h"

namespace modules {

void box_text(frame::Lesson& lesson);

}  // namespace modules
