/*
 * Builds the question exercise's requirements: its arguments, its files and a check that its texts
 * fit the screen. The check tests the row layout that follows from module_arg2, then walks the
 * sections in sequence, so that where one section ends decides where the next is looked for.
 */
#include "modules/question_exercise/description.h"

#include "modules/question_exercise/help_pages.h"
#include "modules/question_exercise/question_run.h"
#include "modules/question_exercise/writing_screen.h"

namespace modules::question {

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.arguments = {2, 3, 4};
    d.files = {writing::kHelpFileName};
    d.own_text = [](const frame::CourseState& s) { return variant_of(s).course_text_name; };
    // The sections are read with the trimmed rule; the feedback sections with the marked one.
    d.text = [](frame::StepNeeds& step) {
        const Variant variant = variant_of(step.state());
        const int b = static_cast<int>(step.number_arg(2));
        // A base row of 4 ends the checklist on row 5, above the first item row; 5 is the smallest
        // value that passes.
        if (checklist_last_row(b) < kFirstItemRow)
            step.problem("module_arg2 is " + frame::in_quotes(step.arg(2)) +
                         ": with a checklist that ends above row " + std::to_string(kFirstItemRow) +
                         " no checklist item is asked");
        // A base row of 20 puts the question on rows 22 to 24 and passes; 21 is reported.
        if (question_last_row(b) > kQuestionLastRow)
            step.problem("module_arg2 is " + frame::in_quotes(step.arg(2)) +
                         ": the question under check, on rows " +
                         std::to_string(question_first_row(b)) + " to " +
                         std::to_string(question_last_row(b)) + ", must end by row " +
                         std::to_string(kQuestionLastRow));
        constexpr int width = writing::kSectionWidth;
        if (auto text = step.text()) {
            text->fits(text->rewrapped(text->trimmed(), 1, width), 1, kFirstSectionLastRow,
                       "the exercise's first section");
            if (variant.concepts_page) {
                // Continues the same walk, so the concepts page is the section right after the
                // first one, and the pointer taken below moves past it.
                const frame::Section concepts = text->trimmed();
                text->fits(concepts, writing::kHelpTextRow, writing::kHelpLastRow,
                           "the concepts help page");
                text->as_written(concepts, "the concepts help page");
            }
            if (const pc::RecordFile* own = step.file(variant.course_text_name)) {
                // The record number reached in the step's text is also where the checklist starts
                // in the exercise's own file.
                const int checklist = text->pointer();
                auto rest = step.walk(*own, checklist);
                rest->fits(rest->rewrapped(rest->trimmed(), 1, width), 1, checklist_last_row(b),
                           "the checklist");
                // A second walk from the same record, since the feedback is reached by passing
                // over the checklist with the marked rule.
                auto feedback = step.walk(*own, checklist);
                feedback->marked();
                for (const char* what : {"the feedback for a question with all Y",
                                         "the feedback for a question with an N"}) {
                    const frame::Section section = feedback->marked();
                    // The room shrinks as the base row grows: with 14 the feedback has rows 20 to
                    // 25, six lines.
                    feedback->fits(section, feedback_first_row(b), kFeedbackLastRow, what);
                    feedback->as_written(section, what);
                }
            }
        }
        writing::check_writing_help(step);
    };
    return d;
}

}  // namespace modules::question
