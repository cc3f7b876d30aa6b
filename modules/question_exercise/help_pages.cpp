/*
 * Draws the help text ahead of time on pages that are not on show, and later only switches pages
 * when a key asks for help. build_help_pages must therefore run before show_help_page, which draws
 * no text itself. Both help texts pass through the lesson's one set of text lines, so each is
 * printed before the next is read.
 */
#include "modules/question_exercise/help_pages.h"

#include "frame/course_text.h"
#include "frame/screen.h"
#include "modules/question_exercise/writing_screen.h"

namespace modules::writing {
namespace {

constexpr int kHelpTextColumn = 4;

// Makes `page` the one written to while the exercise screen stays shown, in the help
// colours, and clears it.
void start_hidden_page(frame::Lesson& lesson, int page) {
    pc::Display& display = lesson.pc.display;
    display.set_mode(pc::ScreenMode::text80, display.colour_signal());
    display.set_pages(page, kExercisePage);
    display.set_foreground(colour_of(lesson.state.colour_14));
    display.set_background(colour_of(lesson.state.colour_04));
    // Clearing comes last so that it acts on the chosen page with the help colours in force.
    display.clear();
}

// The lines just read, from row 4, column 4, and the continue prompt ending in column 78.
void print_help_text(frame::Lesson& lesson) {
    int row = kHelpTextRow;
    frame::print_text_lines(lesson, row, kHelpTextColumn);
    write_right_aligned(lesson, 25, pause_prompt(lesson.state));
}

void read_writing_help(frame::Lesson& lesson, const HelpPages& help) {
    lesson.open_course_text(kHelpFileName);
    // A local pointer, so that reading the help file leaves the exercise's own record position
    // alone.
    int help_pointer = kWritingHelpRecord;
    frame::read_section_trimmed(lesson, help_pointer);
    // Later section reads use the file that is open, so the exercise's own must be put back.
    lesson.open_course_text(help.course_text_name);
}

}  // namespace

void build_help_pages(frame::Lesson& lesson, int& record_pointer, const HelpPages& help) {
    if (help.concepts_page) {
        // Only this read moves record_pointer; without a concepts page the caller goes on from
        // where it stood.
        frame::read_section_trimmed(lesson, record_pointer);
        start_hidden_page(lesson, kConceptsPage);
        print_help_text(lesson);
    }
    start_hidden_page(lesson, kWritingPage);
    read_writing_help(lesson, help);
    print_help_text(lesson);

    pc::Display& display = lesson.pc.display;
    // Writing and showing are joined on the exercise page again, so the colours set next are for
    // that screen.
    display.set_pages(kExercisePage, kExercisePage);
    if (help.foreground) display.set_foreground(*help.foreground);
    display.set_background(help.background);
    if (help.border) display.set_border(*help.border);
}

void check_writing_help(frame::StepNeeds& step) {
    const pc::RecordFile* help = step.file(kHelpFileName);
    if (help == nullptr) return;
    auto page = step.walk(*help, kWritingHelpRecord);
    const frame::Section section = page->trimmed();
    page->fits(section, kHelpTextRow, kHelpLastRow, "the writing help page");
    page->as_written(section, "the writing help page");
    // The pointer stands just past the record that ended the section. If that record is not a ">"
    // one, the read stopped at the step's last record instead.
    if (page->record(page->pointer() - 1)[0] != '>')
        step.problem_at(
            help->name(), section.first_record,
            "the writing help page is cut at record " + std::to_string(page->last_record()) +
                ", the step's last record, which bounds every read (also of " + help->name() +
                "); end the help with a \">\" record before it, or give the step a "
                "longer range");
}

void show_help_page(frame::Lesson& lesson, const HelpPages& help, int page, int cursor_row,
                    int cursor_column) {
    // Returns before the border or page changes, so the exercise screen stays as it is.
    if (page == kConceptsPage && !help.concepts_page) return;
    pc::Display& display = lesson.pc.display;
    const frame::CourseState& s = lesson.state;
    // The same colour as the help page's background, so the border blends with it.
    display.set_border(colour_of(s.colour_04));
    display.set_pages(page, page);
    // Drops keys typed ahead; a waiting space would otherwise close the page at once.
    lesson.pc.discard_keys();
    while (lesson.pc.wait_key() != pc::keys::space) {
    }
    // The border comes from the colour scheme here, not from help.border.
    display.set_border(frame::scheme_colour(s, s.colour_01));
    display.set_pages(kExercisePage, kExercisePage);
    display.locate(cursor_row, cursor_column);
}

}  // namespace modules::writing
