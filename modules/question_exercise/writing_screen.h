// Small screen steps that both writing exercises repeat: writing at a place with the cursor
// hidden, clearing rows, and placing a text so that it ends in column 78.
#pragma once

#include <string>
#include <string_view>

#include "frame/lesson.h"

namespace modules::writing {

// The column in which right-aligned texts of the exercises end.
constexpr int kRightEdge = 78;
// A row is cleared with this many blanks from column 1.
constexpr int kRowClearWidth = 79;

// Writes `text` at (row, column) in the current colours, cursor hidden.
void write_at(frame::Lesson& lesson, int row, int column, std::string_view text);
// Writes `text` on `row` so that its last character falls in column 78, cursor hidden.
void write_right_aligned(frame::Lesson& lesson, int row, std::string_view text);
// Writes 79 blanks from column 1 of `row` in the current colours, cursor hidden.
void clear_row(frame::Lesson& lesson, int row);
// Clears rows first..last (none when first > last).
void clear_rows(frame::Lesson& lesson, int first, int last);

void set_foreground(frame::Lesson& lesson, frame::Number colour);

// Empty, or made of blanks only: an answer line the learner left open.
bool is_blank(std::string_view text);

// The continue prompt of the exercises' pauses: prompt_texts[pause_code] (empty when the
// code names no entry).
const std::string& pause_prompt(const frame::CourseState& state);

// A colour number of the course state as a whole number.
int colour_of(frame::Number colour);

}  // namespace modules::writing
