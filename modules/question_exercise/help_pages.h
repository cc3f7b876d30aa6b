// The help pages of the writing exercises: the concepts page (F1) and the writing page (F2),
// drawn once on text pages that are not shown, so that a key shows one at once and the space
// bar brings back the unchanged exercise screen.
#pragma once

#include <optional>
#include <string>

#include "frame/lesson.h"

namespace modules::writing {

constexpr int kExercisePage = 0;
constexpr int kConceptsPage = 1;
constexpr int kWritingPage = 2;

// The file in which the writing help text starts at this record.
inline constexpr const char* kHelpFileName = "help.dat";
constexpr int kWritingHelpRecord = 4;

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

// Shows a help page until the space bar is pressed, then the exercise screen again with the
// cursor at (cursor_row, cursor_column). The concepts page does nothing when not built.
void show_help_page(frame::Lesson& lesson, const HelpPages& help, int page, int cursor_row,
                    int cursor_column);

}  // namespace modules::writing
