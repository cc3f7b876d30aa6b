// call_phases_menu: the four phases of a sales call as a diagram of stacked boxes on the left
// of the 80-column text screen, with pages of course text on the right. Variant "1" is the
// interactive menu: an introduction, a run-through that lights up each phase in turn, and a
// phase choice that shows the chosen phase's page until the learner types 5. Variants "2" to
// "10" only draw the diagram (or some of its boxes) and hand back at once. The menu leaves
// `next_step` and `prompt_position` as the start-up wait left them.
#pragma once

#include "frame/lesson.h"

namespace modules {

void call_phases_menu(frame::Lesson& lesson);

}  // namespace modules
