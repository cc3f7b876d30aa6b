// Small screen steps that both writing exercises repeat: writing at a place with the cursor
// hidden, clearing rows, and placing a text so that it ends in column 78.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "frame/lesson.h"

namespace modules::writing {

// The column in which right-aligned texts of the exercises end.
constexpr int kRightEdge = 78;
// The exercises re-wrap their sections to this width, carried text from column 1.
constexpr int kSectionWidth = 77;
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

// The offer to change what was written: its question on this row from column 7; the learner's
// Y or N is shown in the letter column for a moment before the offer goes.
constexpr int kOfferRow = 22;
constexpr int kOfferLetterColumn = 50;
constexpr long kOfferLetterPause = 700;
constexpr std::string_view kChangeOffer = "Would you like to make any changes?  (Y/N) _";

// Writes the change offer's question on its row.
void write_change_offer(frame::Lesson& lesson);
// Waits for Y or N in either case, discarding keys typed ahead before every wait and running
// `before_each_wait` (when given) before it; shows the letter in the offer's letter column
// and pauses. True for Y.
bool read_change_answer(frame::Lesson& lesson, const std::function<void()>& before_each_wait);

// A colour number of the course state as a whole number.
int colour_of(frame::Number colour);

}  // namespace modules::writing
