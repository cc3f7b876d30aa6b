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

// The menu's pages, for the menu and for `course text show --rule pages`.
//
// Reads the page that starts at record `pointer` into `text_lines`: one whole 40-character
// record per line, up to the next record that starts with ">", or until the pointer reaches
// `text_last_record` (that record never becomes a line). Leaves the pointer one record past
// where the page ended, so a page read that starts at or past `text_last_record` is empty.
// A page of more lines than `text_lines` holds (85) is a pc::CourseDataError.
void read_menu_page(frame::Lesson& lesson, int& pointer);
// How many lines of the page in `text_lines` the menu shows: all but the last.
int menu_page_shown_lines(const frame::CourseState& state);

}  // namespace modules
