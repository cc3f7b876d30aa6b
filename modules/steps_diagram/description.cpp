/*
 * Checks a steps_diagram step before it runs: the variant letter, and for the staircase also the
 * step number and whether the text fits above the drawing.
 */
#include "modules/steps_diagram/description.h"

#include <algorithm>

#include "platform/pc/disk.h"

namespace modules::steps {

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.arguments = {1, 2};
    // Only the staircase sets up the screen, with palette 0; the paths draw on the screen they
    // find and so name no palette.
    d.palette = [](const frame::CourseState& s) -> std::optional<int> {
        if (!s.module_arg1.empty() && s.module_arg1[0] == kStaircase) return 0;
        return std::nullopt;
    };
    d.text = [](frame::StepNeeds& step) {
        const char letter = step.arg(1).empty() ? '\0' : step.arg(1)[0];
        if (letter != kStaircase && letter != kGoodPath && letter != kPoorPath)
            step.problem("module_arg1 is " + frame::in_quotes(step.arg(1)) +
                         ", which does not start with a variant that steps_diagram knows "
                         "(\"A\", \"B\", \"C\")");
        // The paths are drawn over the staircase: no text, no labels.
        if (letter != kStaircase) return;
        step.known(frame::known_texts(2, "a step under discussion", {"1", "2", "3"}));
        if (!step.has_range()) return;
        const frame::CourseState& s = step.state();
        // Both ends count: records 5 to 7 make 3.
        const int count = static_cast<int>(frame::round_whole(s.text_last_record) -
                                           frame::round_whole(s.text_first_record) + 1);
        const int shown = pc::RecordFile::record_length - kSkippedCharacters;
        // The text wraps as one stream. Row 2 holds 37 characters from column 4 to 40: 37 give 2 +
        // 39 / 40 = 2, while 38 give 2 + 40 / 40 = 3. Up to 197 characters end by row 6.
        const int last_row = kTextRow + (kTextColumn - 1 + shown * std::max(count, 0) - 1) / 40;
        step.range_as_written("the text above the staircase");
        if (count > 0 && last_row > kTextLastRow)
            step.problem("the text above the staircase, " + std::to_string(count) + " records of " +
                         std::to_string(shown) + " characters from row " +
                         std::to_string(kTextRow) + ", column " + std::to_string(kTextColumn) +
                         ", reaches row " + std::to_string(last_row) + "; it must end by row " +
                         std::to_string(kTextLastRow));
    };
    return d;
}

}  // namespace modules::steps
