// picture_show_cnk: a two-picture animation inside the frame lines, two further pictures, a
// pause, then a full-width closing picture over a line with course text below it.
#pragma once

#include "frame/lesson.h"

namespace modules {

void picture_show_cnk(frame::Lesson& lesson);

}  // namespace modules
