// Course text: sections of the course text file read into `text_lines`, placeholders put in
// place, lines re-wrapped to a width, and lines printed.
#pragma once

#include "frame/lesson.h"

namespace frame {

// Two records make a line; trailing blanks of the first record are removed. Reads from
// record `pointer` up to the terminator (">" as first character of a pair's first record) or
// until a pair would start at `text_last_record`; leaves the pointer after the terminator.
void read_section_trimmed(Lesson& lesson, int& pointer);
// As read_section_trimmed, but both records are kept whole (lines of 80 characters).
void read_section_paired(Lesson& lesson, int& pointer);
// One record makes half a line, without its first character; all-blank records are
// skipped; the terminator record is part of the text; stops after record `text_last_record`.
void read_section_marked(Lesson& lesson, int& pointer);

// Replaces "&" followed by a digit d with substitutions[d] in lines 1..text_line_count.
void substitute_placeholders(CourseState& state);
// Re-wraps lines 1..text_line_count to width W; carried text goes to continuation column C.
void rewrap_text_lines(CourseState& state, int continuation_column, int width);
// The two above as one operation; C = 0 leaves the lines exactly as read.
void substitute_and_rewrap(CourseState& state, int continuation_column, int width);

// Prints text_lines[1..text_line_count] one per row from (row, column), cursor hidden, each
// cut to 80 - column characters; `row` ends one below the last line.
void print_text_lines(Lesson& lesson, int& row, int column);

// A break character: a blank, or a colour-change code above 228.
bool is_break_character(char c);

}  // namespace frame
