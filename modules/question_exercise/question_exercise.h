// question_exercise: the learner writes up to three sales-call questions, may change them
// once, checks each against the course's checklist with Y or N, gets feedback, revises a
// weak question once, and the questions stay in `answer_text` for the sales call report.
#pragma once

#include "frame/lesson.h"

namespace modules {

void question_exercise(frame::Lesson& lesson);

}  // namespace modules
