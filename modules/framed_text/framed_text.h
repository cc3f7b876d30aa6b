// framed_text: prints a range of course-text records on the graphics screen from a start
// cell, inside an optional frame, with colour markers and a bullet picture placed over "*".
#pragma once

#include "frame/lesson.h"

namespace modules {

void framed_text(frame::Lesson& lesson);

}  // namespace modules
