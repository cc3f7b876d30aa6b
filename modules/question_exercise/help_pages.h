// The help pages of the writing exercises: the concepts page (F1) and the writing page (F2),
// drawn once on text pages that are not shown, so that a key shows one at once and the space
// bar brings back the unchanged exercise screen.
#pragma once

#include <optional>
#include <string>

#include "frame/lesson.h"
#include "frame/program_description.h"

namespace modules::writing {

constexpr int kExercisePage = 0;
constexpr int kConceptsPage = 1;
constexpr int kWritingPage = 2;

// The file in which the writing help text starts at this record.
inline constexpr const char* kHelpFileName = "help.dat";
constexpr int kWritingHelpRecord = 4;
// A help page shows its text from this row down to kHelpLastRow, above its continue prompt.
constexpr int kHelpTextRow = 4;
constexpr int kHelpLastRow = 24;

// How an exercise uses the help pages.
struct HelpPages {
    // The concepts page is built from the section after the exercise's first one, and F1
    // shows it. Without it F1 does nothing.
    bool concepts_page = false;
    // The exercise's course text file, opened again after help.dat has been read.
    std::string course_text_name;
    // The colours of the exercise screen, set again once the pages are drawn (a colour that
    // is not given stays as it is).
    std::optional<int> foreground;
    int background = 0;
    std::optional<int> border;
};

// Draws the concepts page (when the exercise has one: it reads the next section at
// `record_pointer`, which moves past it) and the writing page from help.dat, then makes
// page 0 active and shown again in the exercise colours. The record pointer is otherwise kept.
void build_help_pages(frame::Lesson& lesson, int& record_pointer, const HelpPages& help);

// The writing help page as a step's check sees it: its section of help.dat (read when the
// step starts) must fit the page, and end with a ">" record before the step's last record,
// which bounds every read.
void check_writing_help(frame::StepNeeds& step);

// Shows a help page until the space bar is pressed, then the exercise screen again with the
// cursor at (cursor_row, cursor_column). The concepts page does nothing when not built.
void show_help_page(frame::Lesson& lesson, const HelpPages& help, int page, int cursor_row,
                    int cursor_column);

}  // namespace modules::writing
