// agreement_screen: the point of a call at which the customer agrees: a heading in the small
// 64-column font, four stepped phase panels with pictures, and course text below them.
#pragma once

#include "frame/lesson.h"

namespace modules {

void agreement_screen(frame::Lesson& lesson);

}  // namespace modules
