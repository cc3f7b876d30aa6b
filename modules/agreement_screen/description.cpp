/*
 * Lists what the screen takes from a course, as values and callbacks in a ProgramDescription. It
 * uses the same picture table and first text row as the drawing code, so the two stay in step.
 */
#include "modules/agreement_screen/description.h"

namespace modules::agreement {

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.arguments = {1};
    d.known_values = {frame::known_numbers(1, "a screen", {1})};
    d.font = true;
    // Other arguments draw no screen and so name no palette.
    d.palette = [](const frame::CourseState& s) -> std::optional<int> {
        if (frame::round_whole(frame::numeric_value(s.module_arg1)) == 1) return 0;
        return std::nullopt;
    };
    // The state is ignored because all four pictures are loaded for any argument.
    d.pictures = [](const frame::CourseState&, const frame::RecordAt&) {
        std::vector<frame::PictureUse> uses;
        for (const PanelPicture& panel : kPanelPictures)
            uses.push_back({panel.file, kPanelPictureBytes, {panel.place}});
        return uses;
    };
    d.text = [](frame::StepNeeds& step) {
        if (step.number_arg(1) != 1) return;
        step.range_rows(kFirstTextRow, kLastTextRow, "the text under the panels");
        step.range_as_written("the text under the panels");
    };
    return d;
}

}  // namespace modules::agreement
