#include "modules/box_text/description.h"

#include <algorithm>

namespace modules::boxes {

const BoxLayout* layout(long number) {
    const auto* found = std::ranges::find(kLayouts, number, &BoxLayout::number);
    return found == kLayouts.end() ? nullptr : found;
}

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.arguments = {1};
    d.known_values = {frame::known_numbers(1, "a box layout", {1, 2, 3})};
    // The texts above and below the boxes are read two records a line, each box's text one
    // record a line.
    d.text = [](frame::StepNeeds& step) {
        auto text = step.text();
        const BoxLayout* l = layout(step.number_arg(1));
        if (!text || l == nullptr) return;
        // Every block is shown as written.
        auto block = [&](frame::Section section, int first_row, int last_row,
                         const std::string& what) {
            text->fits(section, first_row, last_row, what);
            text->as_written(section, what);
        };
        if (l->above_row != 0)
            block(text->pairs_through_last(), l->above_row, l->top - 1, "the text above the boxes");
        for (int k = 0; k < l->boxes; ++k)
            block(text->records(true), l->box_top(k), l->box_bottom(k),
                  "the text of box " + std::to_string(k + 1));
        if (l->below_row != 0)
            block(text->pairs_through_last(), l->below_row, kLastBelowRow,
                  "the text below the boxes");
    };
    return d;
}

}  // namespace modules::boxes
