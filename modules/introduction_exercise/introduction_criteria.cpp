// The criteria phase: the introduction shown again, each criterion answered Y or N with its
// feedback, and the result of the attempt, which after a first-attempt N is a second attempt.
//
// Section layout after the first section, for both criteria variants: the criteria
// introduction; for each of the three criteria its text, the feedback for Y and the feedback
// for N; then the try-again text. Variant 2 never shows the feedback for Y (its section may
// be a lone ">" record), so every answer steps over the same two sections and the next
// criterion is found at the same place whatever the learner answers.
#include <string>

#include "frame/course_text.h"
#include "frame/keys.h"
#include "frame/screen.h"
#include "modules/introduction_exercise/description.h"
#include "modules/introduction_exercise/introduction_run.h"
#include "modules/question_exercise/writing_screen.h"

namespace modules::introduction {
namespace {

constexpr int kSectionColumn = 5;
constexpr int kSectionLimit = 73;
constexpr long kLetterPause = 700;
constexpr int kShownLines = 8;

void set_up_screen(frame::Lesson& lesson) {
    const frame::CourseState& s = lesson.state;
    frame::TextScreenSetUp setup;
    setup.foreground = writing::colour_of(s.colour_15);
    setup.background = frame::scheme_colour(s, s.colour_01);
    setup.border = setup.background;
    frame::set_up_text_screen(lesson, setup);
}

// Variant 1: feedback for both answers; variant 2: feedback for N only; other values of
// `module_arg1` leave the count as it was, so no criterion is asked.
void choose_criteria(const frame::CourseState& s, IntroductionRun& run) {
    const long variant = frame::round_whole(frame::numeric_value(s.module_arg1));
    if (variant == 1 || variant == 2) {
        run.criteria_count = kCriterionCount;
        run.criteria_variant = static_cast<int>(variant);
    }
}

// The lines typed, under the label, from row 6; the first blank line ends them.
void show_introduction(frame::Lesson& lesson) {
    const frame::CourseState& s = lesson.state;
    for (int k = 1; k <= kShownLines && !writing::is_blank(s.work_text_3[k]); ++k) {
        if (k == 1) {
            writing::set_foreground(lesson, s.colour_13);
            writing::write_at(lesson, 6, 7, "Introduction: ");
            writing::set_foreground(lesson, s.colour_15);
            lesson.pc.display.print(s.work_text_3[1]);
        } else {
            writing::write_at(lesson, 5 + k, 7, s.work_text_3[k]);
        }
    }
}

// The next section, with placeholders and re-wrap, shown in `colour` from `row`.
void show_next_section(frame::Lesson& lesson, IntroductionRun& run, frame::Number colour, int row) {
    frame::read_section_paired(lesson, run.record_pointer);
    writing::set_foreground(lesson, colour);
    frame::substitute_and_rewrap(lesson.state, 1, writing::kSectionWidth);
    show_text(lesson, run, row, kSectionColumn, kSectionLimit);
}

void skip_section(frame::Lesson& lesson, IntroductionRun& run) {
    frame::read_section_paired(lesson, run.record_pointer);
}

char read_answer(frame::Lesson& lesson) {
    for (;;) {
        lesson.pc.discard_keys();
        const pc::Key key = lesson.pc.wait_key();
        lesson.pc.display.set_cursor_visible(false);
        if (key == "Y" || key == "y") return 'Y';
        if (key == "N" || key == "n") return 'N';
    }
}

// Returns true for a Y.
bool ask_criterion(frame::Lesson& lesson, IntroductionRun& run) {
    const frame::CourseState& s = lesson.state;
    writing::write_at(lesson, run.answer_row, run.answer_column, "_");
    const char answer = read_answer(lesson);
    writing::write_at(lesson, run.answer_row, run.answer_column, std::string(1, answer));
    frame::count_pause(lesson, kLetterPause);
    if (answer == 'Y') {
        writing::clear_rows(lesson, kCriterionRow, kCriterionLastRow);
        if (run.criteria_variant == 1)
            show_next_section(lesson, run, s.colour_13, kCriterionRow);
        else
            skip_section(lesson, run);
        skip_section(lesson, run);
    } else {
        writing::clear_rows(lesson, kCriterionRow, kCriterionLastRow);
        skip_section(lesson, run);
        show_next_section(lesson, run, s.colour_13, kCriterionRow);
    }
    writing::set_foreground(lesson, s.colour_15);
    return answer == 'Y';
}

void decide_result(frame::Lesson& lesson, IntroductionRun& run, bool all_met) {
    frame::CourseState& s = lesson.state;
    const bool second_attempt = s.intro_attempt == "two";
    if (frame::round_whole(s.exercise_mode) == 1 && (second_attempt || all_met)) {
        writing::set_foreground(lesson, s.colour_11);
        writing::write_right_aligned(lesson, 24, "Record this information in your Program Guide.");
    }
    if (second_attempt) {
        s.exercise_result = all_met ? 2 : 3;
        s.intro_attempt = "one";
    } else if (all_met) {
        s.exercise_result = 1;
        s.intro_attempt = "one";
    } else {
        s.intro_attempt = "two";
        show_next_section(lesson, run, s.colour_13, kTryAgainRow);
        pause_for_space(lesson);
        run_attempt(lesson, run);
    }
}

}  // namespace

void judge_introduction(frame::Lesson& lesson, IntroductionRun& run) {
    frame::CourseState& s = lesson.state;
    if (s.intro_attempt != "two") s.intro_attempt = "one";
    bool all_met = true;
    set_up_screen(lesson);
    choose_criteria(s, run);
    show_introduction(lesson);
    frame::read_section_paired(lesson, run.record_pointer);
    show_text(lesson, run, kCriteriaIntroductionRow, kSectionColumn, kSectionLimit);
    for (int c = 1; c <= run.criteria_count; ++c) {
        show_next_section(lesson, run, s.colour_15, kCriterionRow);
        if (!ask_criterion(lesson, run)) all_met = false;
        if (c < run.criteria_count) {
            pause_for_space(lesson);
            writing::clear_rows(lesson, kCriterionRow, kCriterionLastRow);
        }
    }
    decide_result(lesson, run, all_met);
}

}  // namespace modules::introduction
