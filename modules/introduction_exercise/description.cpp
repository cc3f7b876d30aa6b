/*
 * Checks the exercise's sections in the order in which the exercise reads them. The first comes
 * from the step's text; the rest come from the exercise's own file, at the record number where the
 * first read stopped. The order of the reads matters, as each one starts where the one before it
 * ended.
 */
#include "modules/introduction_exercise/description.h"

#include <array>

#include "modules/question_exercise/help_pages.h"
#include "modules/question_exercise/writing_screen.h"

namespace modules::introduction {

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.arguments = {1};
    d.known_values = {frame::known_numbers(1, "a criteria variant", {1, 2})};
    d.files = {writing::kHelpFileName};
    d.own_text = [](const frame::CourseState&) { return std::string(kOwnText); };
    // Every section is read two records a line; the learner's Y or N to a criterion goes two
    // columns right of its last ")".
    d.text = [](frame::StepNeeds& step) {
        constexpr int width = writing::kSectionWidth;
        if (auto text = step.text()) {
            // Rows 4 to 11 leave room for eight lines after the re-wrap.
            text->fits(text->rewrapped(text->paired(), 1, width), kFirstSectionRow,
                       kFirstSectionLastRow, "the exercise's first section");
            if (const pc::RecordFile* own = step.file(kOwnText)) {
                auto rest = step.walk(*own, text->pointer());
                // Not re-wrapped, because the exercise shows this section as it was read.
                const frame::Section introduction = rest->paired();
                rest->fits(introduction, kCriteriaIntroductionRow, kCriteriaIntroductionLastRow,
                           "the criteria introduction");
                rest->as_written(introduction, "the criteria introduction");
                constexpr std::array<const char*, 3> kinds = {
                    "criterion", "feedback for Y to criterion", "feedback for N to criterion"};
                // Nine sections are read for either variant: a criterion, then its feedback for Y
                // and for N, three times over. Leaving one out would shift all the sections after
                // it.
                for (int criterion = 1; criterion <= kCriterionCount; ++criterion)
                    for (const char* kind : kinds) {
                        const frame::Section section = rest->rewrapped(rest->paired(), 1, width);
                        const std::string what =
                            std::string("the ") + kind + " " + std::to_string(criterion);
                        rest->fits(section, kCriterionRow, kCriterionLastRow, what);
                        // Comparing pointers works here because `kind` is copied from the same
                        // array. Only the criterion itself needs a ")", since the answer is placed
                        // by it.
                        if (kind == kinds[0] && !rest->lines_hold(')'))
                            step.problem_at(rest->file_name(), section.first_record,
                                            what +
                                                " has no \")\"; the learner's Y or N goes two "
                                                "columns right of the last one");
                    }
                rest->fits(rest->rewrapped(rest->paired(), 1, width), kTryAgainRow,
                           kTryAgainLastRow, "the try-again text");
            }
        }
        // Stands outside the text check, so the help page is checked even when the step's text
        // cannot be had.
        writing::check_writing_help(step);
    };
    return d;
}

}  // namespace modules::introduction
