// picture_show_grp: three blocks of course text on the graphics screen, the first with a
// two-picture animation, and a pause before the third block replaces the second.
#pragma once

#include "frame/lesson.h"

namespace modules {

void picture_show_grp(frame::Lesson& lesson);

}  // namespace modules
