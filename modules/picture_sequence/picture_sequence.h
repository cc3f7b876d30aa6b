// picture_sequence: a short picture story from five pictures on the graphics screen, followed
// by course text with colour markers; variant 1 moves a picture across the top, variant 2
// shows the text in two parts between the pictures.
#pragma once

#include "frame/lesson.h"

namespace modules {

void picture_sequence(frame::Lesson& lesson);

}  // namespace modules
