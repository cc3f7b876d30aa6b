// Introduction entry: up to six lines into the form, a blank line after the first ending the
// entry early, and the one offer of the run to change the lines.
#include <string>

#include "frame/keys.h"
#include "modules/introduction_exercise/introduction_run.h"
#include "modules/question_exercise/writing_screen.h"

namespace modules::introduction {
namespace {

constexpr int kFirstRow = 12;

// Line 1 follows the label "Introduction: "; lines 2 to 6 take the rows below it.
writing::AnswerField field_of_line(int k, int row) {
    if (k == 1) return {kFirstRow, 21, 51};
    return {row, 7, 65};
}

void store_line(frame::CourseState& s, int k, const std::string& text) {
    s.work_text_2[k] = text;
    s.work_text_3[k] = text;
    s.answer_text[k] = text;
}

// A blank line k: it and the lines after it are emptied and their rows cleared.
void stop_early(frame::Lesson& lesson, IntroductionRun& run, int k) {
    run.stop_line = k;
    for (int line = k; line <= kIntroductionLines; ++line) store_line(lesson.state, line, "");
    writing::clear_rows(lesson, 23, 24);
    for (int row = kFirstRow + k - 1; row <= 18; ++row)
        writing::write_at(lesson, row, 5, std::string(74, ' '));
}

void entry_pass(frame::Lesson& lesson, IntroductionRun& run) {
    frame::CourseState& s = lesson.state;
    int row = kFirstRow;
    for (int k = 1; k <= kIntroductionLines; ++k) {
        if (k == 1) lesson.pc.discard_keys();
        const writing::AnswerField field = field_of_line(k, row);
        std::string typed;
        do {
            typed = writing::edit_answer_field(lesson, run.editor, field, k, run.pass,
                                               s.answer_text[k]);
            if (k == 1 && writing::is_blank(typed)) lesson.pc.beep();
        } while (k == 1 && writing::is_blank(typed));
        writing::write_at(lesson, field.row, field.column, typed);
        store_line(s, k, typed);
        ++row;
        if (k > 1 && writing::is_blank(typed)) {
            stop_early(lesson, run, k);
            break;
        }
    }
    writing::clear_row(lesson, 24);
}

// "Would you like to make any changes?" until Y or N; true for Y.
bool wants_changes(frame::Lesson& lesson) {
    writing::write_change_offer(lesson);
    const bool yes = writing::read_change_answer(lesson, {});
    writing::write_at(lesson, writing::kOfferRow, 3, std::string(72, ' '));
    return yes;
}

// Ready for the change pass: the prompt, revise mode, and underscores from the stop line on.
void prepare_change_pass(frame::Lesson& lesson, IntroductionRun& run) {
    const frame::CourseState& s = lesson.state;
    writing::set_foreground(lesson, s.colour_11);
    writing::write_right_aligned(lesson, 23, "Type your revised introduction");
    writing::set_foreground(lesson, s.colour_15);
    run.pass.resume_line = run.stop_line;
    if (run.stop_line != 0) {
        for (int row = 11 + run.stop_line; row <= 17; ++row)
            writing::write_at(lesson, row, 7, std::string(65, '_'));
    }
    run.pass.revise = true;
}

}  // namespace

void enter_introduction(frame::Lesson& lesson, IntroductionRun& run) {
    entry_pass(lesson, run);
    if (run.change_offer_due) {
        run.change_offer_due = false;
        if (wants_changes(lesson)) {
            prepare_change_pass(lesson, run);
            entry_pass(lesson, run);
            writing::clear_rows(lesson, 22, 24);
        }
    } else {
        writing::clear_rows(lesson, 22, 24);
    }
    pause_for_space(lesson);
}

}  // namespace modules::introduction
