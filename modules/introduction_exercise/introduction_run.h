// What the introduction exercise keeps for one module run, shared by its entry and criteria
// steps. The second attempt runs with the same record: only what an attempt resets changes.
#pragma once

#include "frame/lesson.h"
#include "modules/question_exercise/answer_editor.h"
#include "modules/question_exercise/help_pages.h"

namespace modules::introduction {

constexpr int kIntroductionLines = 6;

struct IntroductionRun {
    IntroductionRun() = default;
    IntroductionRun(const IntroductionRun&) = delete;  // the editor points at this run's help pages
    IntroductionRun& operator=(const IntroductionRun&) = delete;

    writing::HelpPages help;
    writing::AnswerEditorSetup editor;
    int record_pointer = 0;
    bool change_offer_due = true;  // the offer is made at most once per run
    writing::RevisePass pass{false, 99};
    int stop_line = 0;      // the line at which an entry pass stopped early
    int answer_row = 0;     // where a criterion's Y or N goes: two columns right of
    int answer_column = 0;  // the last ")" shown
    int criteria_count = 0;
    int criteria_variant = 0;
};

// One attempt: first section, help page, form, entry, change offer, criteria and result.
// An N on the first attempt runs the second attempt from inside this one.
void run_attempt(frame::Lesson& lesson, IntroductionRun& run);

// The entry of the introduction and the change offer, ending with the exercise's pause.
void enter_introduction(frame::Lesson& lesson, IntroductionRun& run);
// The criteria phase and the result of the attempt.
void judge_introduction(frame::Lesson& lesson, IntroductionRun& run);

// Shows text_lines from (row, column), at most `limit` characters of each: ">" and the
// colour-change codes as blanks; every ")" sets the answer position. Empties the list.
void show_text(frame::Lesson& lesson, IntroductionRun& run, int row, int column, int limit);
// The exercise's own pause: pause_message ending in column 78 until the space bar.
void pause_for_space(frame::Lesson& lesson);

}  // namespace modules::introduction
