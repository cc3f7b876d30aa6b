// text_page: one page on the 320x200 graphics screen: the picture that the driver keeps in
// `frame_picture`, the frame lines and the records of the text range below them. It reads no
// key of its own; `module_arg1` ("S" or "U") decides which wait the driver's next prompt uses.
#pragma once

#include "frame/lesson.h"

namespace modules {

void text_page(frame::Lesson& lesson);

}  // namespace modules
