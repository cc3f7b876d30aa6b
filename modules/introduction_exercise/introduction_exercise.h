// introduction_exercise: the learner writes the introduction of a sales call in up to six
// lines, may change it once, and judges it against the course's criteria with Y or N; an N
// on the first attempt leads to a second attempt. The result is left in `exercise_result`.
#pragma once

#include "frame/lesson.h"

namespace modules {

void introduction_exercise(frame::Lesson& lesson);

}  // namespace modules
