/*
 * Describes what a report step needs, so that a course can be checked without printing. The cover
 * names are measured first, then the course text is read with read_report_section, the reader the
 * report itself uses, so both find the same section ends.
 */
#include "modules/sales_call_report/description.h"

#include "modules/sales_call_report/sales_call_report.h"

namespace modules::report {

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.arguments = {1, 2};
    // For a kind outside 1 to 3 build_items adds nothing, and the first section's lines would be
    // printed a second time in place of the items.
    d.known_values = {frame::known_numbers(1, "a report kind", {1, 2, 3})};
    d.text = [](frame::StepNeeds& step) {
        const frame::CourseState& s = step.state();
        const std::string most = std::to_string(kCoverTextMost);
        // The joining blank counts too: names of 21 and 21 characters make 43 and just fit.
        if ((s.case_text_4 + " " + s.case_text_5).size() > kCoverTextMost)
            step.problem("the cover page name (case_text_4 and case_text_5) is longer than " +
                         most + " characters");
        if (s.case_text_6.size() > kCoverTextMost)
            step.problem("case_text_6, the cover page's second line, is longer than " + most +
                         " characters");
        auto text = step.text();
        if (!text) return;
        // The printed report reads two sections; shown on the screen instead, a third.
        const int sections = step.number_arg(2) == 0 ? 3 : 2;
        for (int k = 1; k <= sections; ++k) {
            const frame::Section section = text->read(read_report_section);
            text->substitutions_filled(section, "section " + std::to_string(k) + " of the report");
            // A section has no lines when its first record already begins with ">" or ":".
            if (section.lines == 0)
                step.problem_at(text->file_name(), section.first_record,
                                "section " + std::to_string(k) +
                                    " of the report is empty (a section ends with \">\" or "
                                    "\":\")");
        }
    };
    return d;
}

}  // namespace modules::report
