// What the question exercise keeps for one run, shared by its entry and checklist steps.
#pragma once

#include <string>

#include "frame/lesson.h"
#include "modules/question_exercise/answer_editor.h"
#include "modules/question_exercise/help_pages.h"

namespace modules::question {

// Each question owns two answer lines of this width.
constexpr int kQuestionCount = 3;
constexpr int kAnswerLineCount = 6;
constexpr int kAnswerWidth = 70;
constexpr int kAnswerColumn = 7;

// The texts and files that `module_arg4` chooses.
struct Variant {
    std::string course_text_name;
    std::string revise_prompt;
    std::string help_hint;
    bool concepts_page = false;
};
Variant variant_of(const frame::CourseState& state);

struct QuestionRun {
    QuestionRun() = default;
    QuestionRun(const QuestionRun&) = delete;  // the editor points at this run's help pages
    QuestionRun& operator=(const QuestionRun&) = delete;

    Variant variant;
    int background = 0;  // the screen background: 0 on a plain monitor, otherwise 1
    writing::HelpPages help;
    writing::AnswerEditorSetup editor;
    int record_pointer = 0;
    int checklist_position = 0;  // first record of the checklist section
    bool offer_made = false;
    writing::RevisePass pass;
    int stop_line = 0;     // the answer line at which a pass stopped early
    char last_answer = 0;  // the last Y or N typed anywhere in the run
};

// From the first section on the screen to the answered change offer.
void enter_questions(frame::Lesson& lesson, QuestionRun& run);
// The checklist, feedback and revision of every question entered.
void check_questions(frame::Lesson& lesson, QuestionRun& run);

}  // namespace modules::question
