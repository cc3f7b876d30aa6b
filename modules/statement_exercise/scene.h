// The customer statement exercise's own state for one run, and the drawing steps that its
// script blocks and its answer block share.
#pragma once

#include <string>

#include "frame/lesson.h"
#include "frame/pictures.h"
#include "modules/statement_exercise/description.h"

namespace modules::statement {

// Everything the module keeps for one run; it starts at zero in every run, even when the
// run continues a scene that an earlier run left on the screen.
struct Scene {
    explicit Scene(frame::Lesson& l) : lesson(l) {}

    frame::Lesson& lesson;
    Layout layout;
    // The last balloon drawn in this run (all 0 until one is drawn).
    bool balloon_drawn = false;
    int balloon_left_x = 0, balloon_right_x = 0, balloon_top_y = 0, balloon_centre_x = 0;
    int tail_tip_x = 0;              // where the last tail pointed
    int erase_limit = 0;             // the topmost y that erasing may clear
    int statement_count = 0;         // statement blocks shown in the current play of the script
    int pending = 0;                 // lines of work_text_1 collected since the last block ended
    frame::Number reread = 0;        // the learner asked to see the statement again (F1)
    frame::Number answer_entry = 0;  // an answer block is under way
    int first_answer_row = 0;
    int text_row = 0, text_column = 0;  // where the next block's lines are printed
    frame::PictureSlot first_picture{kFirstPictureBytes};
    frame::PictureSlot second_picture{kSecondPictureBytes};
};

// Ends the block of pending lines: returns how many lines it has and starts a new one.
int take_block(Scene& scene);

// Erases the last balloon and draws an empty one for `lines` lines of at most `widest`
// characters above the speaker, after the speaker's tone; sets the text position inside it.
void draw_balloon(Scene& scene, int lines, int widest, Speaker speaker);
// Removes the last balloon and its tail: clears from the erase limit down to the balloons'
// bottom line across the screen.
void erase_balloon(Scene& scene);
// Prints work_text_1[1..lines] one per row from the text position; the text row ends one
// below the last line.
void print_block(Scene& scene, int lines);
// The pause after a block, skipped when `record` is the script's last record and no answer
// entry is under way.
void pause_after_block(Scene& scene, int record);

// An answer block that ends on `record`: the question, then up to five answer lines.
void answer_block(Scene& scene, int record);

// Prints `text` at (row, column) on the graphics screen, without a line end.
void print_at(frame::Lesson& lesson, int row, int column, std::string_view text);

}  // namespace modules::statement
