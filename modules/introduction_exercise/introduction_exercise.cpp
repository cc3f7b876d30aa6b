/*
 * Runs a writing exercise from start-up to the return program. The entry point fills one
 * IntroductionRun with colours, editor settings and help pages, waits for start-up, then hands the
 * run to an attempt. An attempt empties the stored lines, shows the opening section, builds the
 * help pages, draws the form, and passes control to the entry and judging steps. The run is shared
 * by reference throughout, so what start_attempt does not reset carries over into a second
 * attempt.
 */
#include "modules/introduction_exercise/introduction_exercise.h"

#include <algorithm>
#include <string>

#include "frame/course_text.h"
#include "frame/keys.h"
#include "frame/screen.h"
#include "modules/introduction_exercise/description.h"
#include "modules/introduction_exercise/introduction_run.h"
#include "modules/question_exercise/writing_screen.h"

namespace modules {
namespace introduction {
namespace {

constexpr int kFormRow = 12;
constexpr int kFormColumn = 7;
constexpr int kColourChangeCode = 228;

// The help pages and the editor as this exercise uses them.
void prepare_run(const frame::CourseState& s, IntroductionRun& run) {
    run.help.concepts_page = false;
    run.help.course_text_name = kOwnText;
    run.help.foreground = writing::colour_of(s.colour_15);
    run.help.background = frame::scheme_colour(s, s.colour_01);
    if (!frame::plain_monitor(s)) run.help.border = writing::colour_of(s.colour_01);
    run.editor.foreground = writing::colour_of(s.colour_15);
    run.editor.background = writing::colour_of(s.colour_01);
    run.editor.allowed = writing::kIntroductionCharacters;
    run.editor.revise_rule = writing::ReviseRule::off_from_resume_line_zero_keeps;
    run.editor.help_hint = "F2 = Help on writing";
    run.editor.stores_answer = false;
    // The editor holds a pointer into the same run, so the run must stay in place while the editor
    // is in use.
    run.editor.help = &run.help;
}

void set_up_screen(frame::Lesson& lesson) {
    const frame::CourseState& s = lesson.state;
    frame::TextScreenSetUp setup;
    setup.foreground = writing::colour_of(s.colour_15);
    setup.background = frame::scheme_colour(s, s.colour_01);
    if (!frame::plain_monitor(s)) setup.border = writing::colour_of(s.colour_01);
    frame::set_up_text_screen(lesson, setup);
}

// The pointer goes back to the first record, so a second attempt reads the same text again. The
// entry pass offers answer_text to the editor as the starting text, so lines left uncleared would
// reappear in the form.
void start_attempt(frame::Lesson& lesson, IntroductionRun& run) {
    frame::CourseState& s = lesson.state;
    lesson.pc.display.clear();
    run.record_pointer = static_cast<int>(frame::round_whole(s.text_first_record));
    run.pass.revise = false;
    for (int k = 1; k <= kIntroductionLines; ++k) {
        s.work_text_2[k].clear();
        s.work_text_3[k].clear();
        s.answer_text[k].clear();
    }
}

void show_first_section(frame::Lesson& lesson, IntroductionRun& run) {
    frame::read_section_paired(lesson, run.record_pointer);
    frame::substitute_and_rewrap(lesson.state, 1, writing::kSectionWidth);
    show_text(lesson, run, kFirstSectionRow, 4, 78);
}

// "Introduction: " and the underscores of the six lines.
void draw_form(frame::Lesson& lesson) {
    const frame::CourseState& s = lesson.state;
    writing::set_foreground(lesson, s.colour_13);
    writing::write_at(lesson, kFormRow, kFormColumn, "Introduction: ");
    writing::set_foreground(lesson, s.colour_15);
    lesson.pc.display.print(std::string(51, '_'));
    for (int row = kFormRow + 1; row <= kFormRow + 5; ++row)
        writing::write_at(lesson, row, kFormColumn, std::string(65, '_'));
}

}  // namespace

void show_text(frame::Lesson& lesson, IntroductionRun& run, int row, int column, int limit) {
    frame::CourseState& s = lesson.state;
    const pc::Display& display = lesson.pc.display;
    const int count = static_cast<int>(frame::round_whole(s.text_line_count));
    for (int i = 1; i <= count; ++i, ++row) {
        const std::string& line = s.text_lines[i];
        // A negative limit counts as 0; converted directly to an unsigned size it would become
        // huge and cut nothing.
        const std::size_t shown_length =
            std::min(line.size(), static_cast<std::size_t>(std::max(limit, 0)));
        for (std::size_t k = 0; k < shown_length; ++k) {
            const char c = line[k];
            // The cursor is read before the ")" is written, so it stands where the previous
            // character left it: for a ")" in column 10 the answer column is 12. A later ")"
            // overwrites the position.
            if (c == ')') {
                run.answer_row = display.cursor_row();
                run.answer_column = display.cursor_column() + 2;
            }
            // The cast matters where char is signed: codes above 127 would be negative and never
            // exceed 228. Code 228 itself is still shown; 229 becomes a blank.
            const bool blank = c == '>' || static_cast<unsigned char>(c) > kColourChangeCode;
            const char shown = blank ? ' ' : c;
            writing::write_at(lesson, row, column + static_cast<int>(k),
                              std::string_view(&shown, 1));
        }
    }
    s.text_line_count = 0;
}

void pause_for_space(frame::Lesson& lesson) {
    frame::PauseStyle style;
    style.space_only = true;
    style.foreground = writing::colour_of(lesson.state.colour_15);
    frame::bottom_line_pause(lesson, lesson.state.pause_message, style);
}

void run_attempt(frame::Lesson& lesson, IntroductionRun& run) {
    start_attempt(lesson, run);
    show_first_section(lesson, run);
    writing::build_help_pages(lesson, run.record_pointer, run.help);
    draw_form(lesson);
    enter_introduction(lesson, run);
    judge_introduction(lesson, run);
}

}  // namespace introduction

void introduction_exercise(frame::Lesson& lesson) {
    frame::CourseState& s = lesson.state;
    introduction::IntroductionRun run;
    introduction::prepare_run(s, run);
    // Set here and not in run_attempt, so a second attempt started from the judging step does not
    // set it back to "one".
    s.intro_attempt = "one";
    frame::start_up_wait(lesson);
    // After a quit request the screen, next_step and prompt_position are left as they were, but
    // the return program is still started.
    if (!lesson.quit_requested()) {
        introduction::set_up_screen(lesson);
        introduction::run_attempt(lesson, run);
        writing::set_foreground(lesson, s.colour_15);
        s.next_step = s.handback_code;
        s.prompt_position = "2579";
    }
    lesson.start_return_program();
}

}  // namespace modules
