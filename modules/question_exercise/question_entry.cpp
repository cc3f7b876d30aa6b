// Question entry: the form of three questions of two lines each, the entry pass, and the one
// offer to change the questions, which runs the pass again in revise mode.
#include <string>

#include "frame/keys.h"
#include "modules/question_exercise/question_run.h"
#include "modules/question_exercise/writing_screen.h"

namespace modules::question {
namespace {

constexpr int kFirstFormRow = 13;
constexpr int kNumberColumn = 4;
const std::string kUnderscores(kAnswerWidth, '_');

// The first row of question k (1 to 3): 13, 16, 19.
int question_row(int k) { return kFirstFormRow + 3 * (k - 1); }

// Question k's number and its two underscore lines, each followed by a line end.
void draw_question_form(frame::Lesson& lesson, int k) {
    pc::Display& display = lesson.pc.display;
    display.locate(question_row(k), kNumberColumn);
    display.print_line(std::to_string(k) + ". " + kUnderscores);
    display.locate(question_row(k) + 1, kAnswerColumn);
    display.print_line(kUnderscores);
}

enum class PassEnd { complete, stopped_early, start_again };

// One pass over the six answer lines, from the help hint to the last line or an early stop.
PassEnd try_pass(frame::Lesson& lesson, QuestionRun& run) {
    frame::CourseState& s = lesson.state;
    int line = 0;
    writing::write_right_aligned(lesson, 24, run.variant.help_hint);
    int row = kFirstFormRow;
    lesson.pc.discard_keys();
    for (int k = 1; k <= kQuestionCount; ++k) {
        for (int j = 1; j <= 2; ++j) {
            ++line;
            const writing::AnswerField field{row, kAnswerColumn, kAnswerWidth};
            const std::string stored = s.answer_text[line];
            const std::string typed =
                writing::edit_answer_field(lesson, run.editor, field, line, run.pass, stored);
            if (writing::is_blank(typed) && line == 1) {
                lesson.pc.beep();
                s.answer_text[1].clear();
                return PassEnd::start_again;
            }
            if (writing::is_blank(typed) && j == 1) {
                run.stop_line = line;
                writing::clear_rows(lesson, row, 25);
                return PassEnd::stopped_early;
            }
            ++row;
            lesson.pc.display.locate(row - 1, kAnswerColumn);
            lesson.pc.display.print_line(s.answer_text[line]);
        }
        ++row;
    }
    return PassEnd::complete;
}

// A pass; a blank first line of question 1 starts it again at line 1.
void run_pass(frame::Lesson& lesson, QuestionRun& run) {
    while (try_pass(lesson, run) == PassEnd::start_again) {
    }
}

// The rows of the form that an early stop at `stop_line` cleared, drawn again.
void redraw_cleared_form(frame::Lesson& lesson, int stop_line) {
    if (stop_line == 0) return;
    for (int k = (stop_line + 1) / 2; k <= kQuestionCount; ++k) draw_question_form(lesson, k);
}

// Asks "Would you like to make any changes?" until Y or N, the row below it cleared and the
// question written again before every key; true for Y.
bool wants_changes(frame::Lesson& lesson) {
    const bool yes = writing::read_change_answer(lesson, [&] {
        writing::set_foreground(lesson, lesson.state.colour_15);
        writing::clear_row(lesson, 24);
        writing::write_change_offer(lesson);
    });
    writing::clear_row(lesson, writing::kOfferRow);
    return yes;
}

}  // namespace

void enter_questions(frame::Lesson& lesson, QuestionRun& run) {
    frame::CourseState& s = lesson.state;
    for (int line = 1; line <= kAnswerLineCount; ++line) s.answer_text[line].clear();
    writing::set_foreground(lesson, s.colour_15);
    lesson.pc.display.set_background(run.background);
    for (int k = 1; k <= kQuestionCount; ++k) draw_question_form(lesson, k);

    for (;;) {
        run_pass(lesson, run);
        if (run.offer_made || !wants_changes(lesson)) return;
        writing::set_foreground(lesson, s.colour_11);
        writing::write_right_aligned(lesson, 23, run.variant.revise_prompt);
        run.offer_made = true;
        run.pass.revise = true;
        writing::set_foreground(lesson, s.colour_15);
        run.pass.resume_line = run.stop_line;
        redraw_cleared_form(lesson, run.stop_line);
    }
}

}  // namespace modules::question
