// The checklist phase: every question entered is shown under the checklist, each item is
// answered Y or N, feedback follows, and a question with an N is typed again once.
#include <string>
#include <vector>

#include "frame/course_text.h"
#include "frame/keys.h"
#include "modules/question_exercise/description.h"
#include "modules/question_exercise/question_run.h"
#include "modules/question_exercise/writing_screen.h"

namespace modules::question {
namespace {

constexpr int kQuestionColumn = 5;
constexpr int kArrowColumn = 2;
constexpr int kLetterColumn = 3;
constexpr int kFeedbackColumn = 2;
constexpr char kArrow = 26;
constexpr int kColourChangeCode = 228;

// What the checklist phase keeps while it runs.
struct Checklist {
    int base_row = 0;            // the checklist takes rows 1 to base_row + 1
    std::vector<int> item_rows;  // the rows at which Y or N is asked
    std::string first_lines[kQuestionCount + 1];
    std::string answers;  // the letters of the question under check
};

// Row 6, then row 10 when the checklist reaches row 9, then every third row while it stays
// within the checklist; only the first two when `module_arg3` is "2".
std::vector<int> item_rows_of(int base_row, const std::string& checklist_length) {
    std::vector<int> rows;
    const int last = base_row + 1;
    if (6 <= last) rows.push_back(6);
    if (last >= 9) {
        for (int row = 10; row == 10 || row <= last; row += 3) rows.push_back(row);
    }
    if (checklist_length == "2" && rows.size() > 2) rows.resize(2);
    return rows;
}

// The continue prompt on row 25, left standing until a later step clears it.
void pause_for_space(frame::Lesson& lesson) {
    frame::PauseStyle style;
    style.space_only = true;
    style.foreground = writing::colour_of(lesson.state.colour_15);
    style.erase = false;
    frame::bottom_line_pause(lesson, writing::pause_prompt(lesson.state), style);
}

void copy_first_lines(const frame::CourseState& s, Checklist& list) {
    for (int q = 1; q <= kQuestionCount; ++q) list.first_lines[q] = s.answer_text[2 * q - 1];
}

// The checklist section, re-wrapped, character by character: ">" as a blank, a colour-change
// code as a blank in colour_13.
void show_checklist(frame::Lesson& lesson, QuestionRun& run) {
    frame::CourseState& s = lesson.state;
    pc::Display& display = lesson.pc.display;
    display.clear();
    display.set_pages(writing::kExercisePage, writing::kExercisePage);
    run.record_pointer = run.checklist_position;
    frame::read_section_trimmed(lesson, run.record_pointer);
    frame::substitute_and_rewrap(s, 1, writing::kSectionWidth);
    const int count = static_cast<int>(frame::round_whole(s.text_line_count));
    for (int i = 1; i <= count; ++i) {
        const std::string& line = s.text_lines[i];
        for (std::size_t k = 0; k < line.size(); ++k) {
            const int code = static_cast<unsigned char>(line[k]);
            const bool marker = code >= kColourChangeCode;
            writing::set_foreground(lesson, marker ? s.colour_13 : s.colour_15);
            const char shown = marker || line[k] == '>' ? ' ' : line[k];
            writing::write_at(lesson, i, static_cast<int>(k) + 1, std::string_view(&shown, 1));
        }
    }
}

// Y or N at an item row: the arrow points at it, other keys beep and are asked again.
char ask_item(frame::Lesson& lesson, QuestionRun& run, int row) {
    frame::CourseState& s = lesson.state;
    writing::write_at(lesson, row, kArrowColumn, std::string(1, kArrow));
    for (;;) {
        int code = static_cast<unsigned char>(lesson.pc.wait_key()[0]);
        if (code > 90) code -= 32;
        s.char_code = static_cast<frame::Number>(code);
        const char letter = static_cast<char>(code);
        writing::set_foreground(lesson, s.colour_13);
        writing::write_at(lesson, row, kLetterColumn, std::string(1, letter));
        if (letter == 'Y' || letter == 'N') {
            writing::write_at(lesson, row, kArrowColumn, " ");
            writing::set_foreground(lesson, s.colour_15);
            run.last_answer = letter;
            return letter;
        }
        lesson.pc.beep();
        writing::write_at(lesson, row, kLetterColumn, " ");
    }
}

void blank_answers_on_screen(frame::Lesson& lesson, const Checklist& list) {
    for (int row = kFirstItemRow; row <= checklist_last_row(list.base_row); ++row)
        writing::write_at(lesson, row, kLetterColumn, " ");
}

// Reads `sections` feedback-rule sections from the checklist position; the last one stays.
void read_feedback(frame::Lesson& lesson, QuestionRun& run, int sections) {
    run.record_pointer = run.checklist_position;
    for (int i = 0; i < sections; ++i) frame::read_section_marked(lesson, run.record_pointer);
}

void show_feedback(frame::Lesson& lesson, const Checklist& list) {
    frame::CourseState& s = lesson.state;
    writing::set_foreground(lesson, s.colour_13);
    const int count = static_cast<int>(frame::round_whole(s.text_line_count));
    for (int i = 1; i <= count; ++i)
        writing::write_at(lesson, list.base_row + 5 + i, kFeedbackColumn, s.text_lines[i]);
    writing::set_foreground(lesson, s.colour_15);
}

void program_guide_step(frame::Lesson& lesson) {
    frame::CourseState& s = lesson.state;
    if (frame::round_whole(s.exercise_mode) != 1) return;
    writing::set_foreground(lesson, s.colour_11);
    writing::write_right_aligned(lesson, 24, "Record this information in the Program Guide.");
    writing::set_foreground(lesson, s.colour_15);
    pause_for_space(lesson);
    writing::clear_rows(lesson, 23, 25);
}

// The question typed again from underscores, below its N feedback.
void revise_question(frame::Lesson& lesson, QuestionRun& run, const Checklist& list, int q) {
    frame::CourseState& s = lesson.state;
    const std::string underscores(kAnswerWidth, '_');
    int row = list.base_row + 3;
    writing::write_at(lesson, row, kQuestionColumn, underscores);
    writing::write_at(lesson, row + 1, kQuestionColumn, underscores);
    writing::set_foreground(lesson, s.colour_15);
    writing::write_right_aligned(lesson, 24, run.variant.help_hint);
    int line = 2 * q - 1;
    run.pass.revise = false;
    lesson.pc.discard_keys();
    for (int j = 1; j <= 2;) {
        const writing::AnswerField field{row, kQuestionColumn, kAnswerWidth};
        const std::string typed =
            writing::edit_answer_field(lesson, run.editor, field, line, run.pass, "");
        if (writing::is_blank(typed) && j == 2) {
            writing::clear_rows(lesson, row, 25);
            break;
        }
        if (writing::is_blank(typed)) {
            lesson.pc.beep();
            continue;
        }
        writing::write_at(lesson, row, kQuestionColumn, s.answer_text[line]);
        ++line;
        ++row;
        ++j;
    }
    writing::clear_rows(lesson, row + 1, 25);
}

// Shows question q under the checklist and asks every item.
void ask_checklist(frame::Lesson& lesson, QuestionRun& run, Checklist& list, int q) {
    frame::CourseState& s = lesson.state;
    pc::Display& display = lesson.pc.display;
    writing::set_foreground(lesson, s.colour_13);
    display.locate(list.base_row + 2, kQuestionColumn);
    display.print_line("Question # " + std::to_string(q));
    writing::set_foreground(lesson, s.colour_15);
    writing::write_at(lesson, list.base_row + 3, kQuestionColumn, s.answer_text[2 * q - 1]);
    writing::write_at(lesson, list.base_row + 4, kQuestionColumn, s.answer_text[2 * q]);
    list.answers.clear();
    lesson.pc.discard_keys();
    for (int row : list.item_rows) {
        lesson.pc.discard_keys();
        list.answers += ask_item(lesson, run, row);
    }
}

void check_question(frame::Lesson& lesson, QuestionRun& run, Checklist& list, int q) {
    for (bool revised = false;; revised = true) {
        ask_checklist(lesson, run, list, q);
        const bool all_yes = list.answers.find('N') == std::string::npos;
        if (all_yes) {
            lesson.state.exercise_result = 2;
            read_feedback(lesson, run, 2);
            show_feedback(lesson, list);
            pause_for_space(lesson);
            writing::clear_rows(lesson, list.base_row + 5, 25);
            program_guide_step(lesson);
            return;
        }
        if (revised) {
            program_guide_step(lesson);
            return;
        }
        read_feedback(lesson, run, 3);
        show_feedback(lesson, list);
        revise_question(lesson, run, list, q);
        copy_first_lines(lesson.state, list);
        blank_answers_on_screen(lesson, list);
    }
}

}  // namespace

void check_questions(frame::Lesson& lesson, QuestionRun& run) {
    frame::CourseState& s = lesson.state;
    run.pass.revise = false;
    writing::clear_rows(lesson, 23, 25);
    pause_for_space(lesson);
    show_checklist(lesson, run);

    Checklist list;
    list.base_row = static_cast<int>(frame::round_whole(frame::numeric_value(s.module_arg2)));
    list.item_rows = item_rows_of(list.base_row, s.module_arg3);
    copy_first_lines(s, list);
    for (int q = 1; q <= kQuestionCount && !writing::is_blank(list.first_lines[q]); ++q) {
        check_question(lesson, run, list, q);
        blank_answers_on_screen(lesson, list);
    }
}

}  // namespace modules::question
