// statement_exercise: plays a scripted scene of a sales call on the graphics screen: the
// speakers' pictures, speech balloons opened by a short tone, narration, a title and a
// caption, and an answer block in which the learner writes down what the customer said
// (F1 shows the whole statement again). Hands back `handback_code` with the prompt at "2539".
#pragma once

#include "frame/lesson.h"

namespace modules {

void statement_exercise(frame::Lesson& lesson);

}  // namespace modules
