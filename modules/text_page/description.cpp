/*
 * Declares the hand-back, palette, stored picture and text rows that a text_page step uses, so
 * that a step can be checked against them.
 */
#include "modules/text_page/description.h"

namespace modules::page {

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.arguments = {1};
    d.known_values = {frame::known_texts(1, "a hand-back", {"S", "U", ""})};
    // Only the lowest bit counts: 2 gives palette 0, 3 gives 1.
    d.palette = [](const frame::CourseState& s) -> std::optional<int> {
        return static_cast<int>(frame::round_whole(s.colour_01)) & 1;
    };
    d.pictures = [](const frame::CourseState&, const frame::RecordAt&) {
        return std::vector<frame::PictureUse>{frame::stored_picture(kStorePlace)};
    };
    d.text = [](frame::StepNeeds& step) {
        step.range_rows(kFirstTextRow, kLastTextRow, "the text of the page");
        step.range_as_written("the text of the page");
    };
    return d;
}

}  // namespace modules::page
