// steps_diagram: the first three steps of a sales call as a staircase on the graphics screen
// (variant "A"), and the paths of a good result (variant "B", shown and removed again) and of
// a poor result (variant "C") drawn over it.
#pragma once

#include "frame/lesson.h"

namespace modules {

void steps_diagram(frame::Lesson& lesson);

}  // namespace modules
