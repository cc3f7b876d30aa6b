/*
 * Runs one question exercise from set-up to hand-back. A single QuestionRun, filled from the
 * course state, is handed to the steps in turn and carries the texts, editor set-up and record
 * position between them. The order matters: the first section sets the record pointer that the
 * help pages are built from, and where it stands after that is taken as the start of the
 * checklist. Entry has to come before checking because it clears the six answer lines and lets the
 * learner fill them.
 */
#include "modules/question_exercise/question_exercise.h"

#include "frame/course_text.h"
#include "frame/keys.h"
#include "frame/screen.h"
#include "modules/question_exercise/question_run.h"
#include "modules/question_exercise/writing_screen.h"

namespace modules {
namespace question {

// "2" is matched as exact text and gives the general topic wording. Other values share the
// conversational wording, and only their numeric value decides the file: 0 gives un1c.dat with the
// concepts page, 1 gives un1b.dat without it.
Variant variant_of(const frame::CourseState& state) {
    if (state.module_arg4 == "2")
        return {"un1b.dat", "Type your revised general topic question.",
                "F1 = Help on concepts, F2 = Help on writing", false};
    const bool concepts = frame::numeric_value(state.module_arg4) == 0;
    return {concepts ? "un1c.dat" : "un1b.dat", "Type your revised conversational question.",
            "F2 = Help on writing", concepts};
}

namespace {

// The texts of the variant, the help pages and the editor as this exercise uses them.
void prepare_run(const frame::CourseState& s, QuestionRun& run) {
    run.variant = variant_of(s);
    run.background = frame::plain_monitor(s) ? 0 : 1;
    run.help.concepts_page = run.variant.concepts_page;
    run.help.course_text_name = run.variant.course_text_name;
    run.help.background = run.background;
    run.editor.foreground = writing::colour_of(s.colour_15);
    run.editor.background = frame::scheme_colour(s, s.colour_01);
    run.editor.allowed = writing::kQuestionCharacters;
    run.editor.revise_rule = writing::ReviseRule::off_at_resume_line;
    run.editor.stores_answer = true;
    // The editor keeps the address of this run's help pages, so the run has to outlive each use of
    // the editor. The pages themselves may be built later, as question_exercise does.
    run.editor.help = &run.help;
}

void set_up_screen(frame::Lesson& lesson, const QuestionRun& run) {
    frame::TextScreenSetUp setup;
    setup.colour_signal = false;
    setup.page_zero = true;
    setup.foreground = writing::colour_of(lesson.state.colour_15);
    setup.background = run.background;
    setup.border = run.background;
    frame::set_up_text_screen(lesson, setup);
}

// The exercise's instructions, re-wrapped to 77 columns, from row 1 above the entry form.
void show_first_section(frame::Lesson& lesson, QuestionRun& run) {
    // The position comes from the course state as a Number and is rounded to a whole record. The
    // entry form starts at row 13 whatever the length of this text, so rows 1 to 12 are free for
    // it.
    run.record_pointer = static_cast<int>(frame::round_whole(lesson.state.text_first_record));
    frame::read_section_trimmed(lesson, run.record_pointer);
    frame::substitute_and_rewrap(lesson.state, 1, writing::kSectionWidth);
    writing::set_foreground(lesson, lesson.state.colour_15);
    int row = 1;
    frame::print_text_lines(lesson, row, 1);
}

void hand_back(frame::Lesson& lesson, const QuestionRun& run) {
    frame::CourseState& s = lesson.state;
    writing::clear_row(lesson, 23);
    lesson.pc.display.new_line();
    writing::clear_row(lesson, 24);
    writing::set_foreground(lesson, s.colour_15);
    // `last_answer` starts at 0, which counts as not Y, so a run without a stored answer hands
    // back `pause_code` just as N does.
    s.next_step = run.last_answer == 'Y' ? 0 : s.pause_code;
    s.prompt_position = "2579";
}

}  // namespace
}  // namespace question

void question_exercise(frame::Lesson& lesson) {
    question::QuestionRun run;
    question::prepare_run(lesson.state, run);
    frame::start_up_wait(lesson);
    // A quit during the start-up wait skips hand_back as well, so `next_step` and
    // `prompt_position` keep the values they had. The return program is started either way.
    if (!lesson.quit_requested()) {
        question::set_up_screen(lesson, run);
        question::show_first_section(lesson, run);
        writing::build_help_pages(lesson, run.record_pointer, run.help);
        question::enter_questions(lesson, run);
        run.checklist_position = run.record_pointer;
        question::check_questions(lesson, run);
        question::hand_back(lesson, run);
    }
    lesson.start_return_program();
}

}  // namespace modules
