// The answer editor of the writing exercises: a one-line field of fixed width with a cursor,
// overwrite and insert typing, Backspace and Del that pull the rest of the line left, Tab,
// the help keys F1 and F2, and Enter to finish. It never scrolls and never leaves its field.
#pragma once

#include <string>
#include <string_view>

#include "frame/lesson.h"
#include "modules/question_exercise/help_pages.h"

namespace modules::writing {

// The characters the question exercise lets the learner type.
inline constexpr std::string_view kQuestionCharacters =
    "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()_+=-[]}{;'`~:,./?>< "
    "\"";
// The characters the introduction exercise lets the learner type (those above, the
// vertical bar and the backslash).
inline constexpr std::string_view kIntroductionCharacters =
    "1234567890!@#$%^&*()_+=-{}][~:;'`?><,./|\\ "
    "\"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Where a line is edited: row, first column and width in characters.
struct AnswerField {
    int row = 0;
    int column = 0;
    int width = 0;
    int last_column() const { return column + width - 1; }
};

// How the exercise's revise mode changes when a line starts.
enum class ReviseRule {
    // Revise mode switches off at the resume line and stays off for the rest of the pass.
    off_at_resume_line,
    // Off from the resume line on; a resume line of 0 keeps every line in revise mode.
    off_from_resume_line_zero_keeps,
};

// The revise mode of a pass and its resume line, owned by the exercise. In revise mode a
// line starts from its stored text with blanks as fill; otherwise as underscores.
struct RevisePass {
    bool revise = false;
    int resume_line = 0;
};

// One exercise's configuration of the editor.
struct AnswerEditorSetup {
    int foreground = 15;
    int background = 0;
    std::string_view allowed;  // what typing may enter
    ReviseRule revise_rule = ReviseRule::off_at_resume_line;
    std::string_view help_hint;       // written on row 24 at every call when not empty
    bool stores_answer = false;       // the result goes into answer_text[line index]
    const HelpPages* help = nullptr;  // shown by F1 and F2
};

// Edits one answer line until Enter and returns it: `field.width` characters in which,
// unless the line was edited in revise mode, every underscore has become a blank.
std::string edit_answer_field(frame::Lesson& lesson, const AnswerEditorSetup& setup,
                              const AnswerField& field, int line_index, RevisePass& pass,
                              std::string_view stored_text);

}  // namespace modules::writing
