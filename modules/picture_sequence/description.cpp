#include "modules/picture_sequence/description.h"

namespace modules::sequence {

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.arguments = {1};
    d.known_values = {frame::known_numbers(1, "a variant", {1, 2})};
    // Every variant loads the truck, the cab point and the engine first; variant 2 then puts
    // the cab into slot A and the cab point into slot C. Both variants end with the engine
    // and cab.
    d.pictures = [](const frame::CourseState& s, const frame::RecordAt&) {
        const long variant = frame::round_whole(frame::numeric_value(s.module_arg1));
        const bool shown = variant == 1 || variant == 2;
        using Places = std::vector<frame::ScreenPlace>;
        Places engine;
        if (variant == 1) {
            engine.push_back(kEnginePlace);
            for (int x = 0; x <= kEngineLastX; x += kEngineStepX) engine.push_back({x, 0});
        } else if (variant == 2) {
            engine.push_back(kEnginePlace);
        }
        std::vector<frame::PictureUse> uses{
            {kTruck, kSlotCBytes, shown ? Places{kTruckPlace} : Places{}},
            {kCabPoint, kSlotABytes, variant == 1 ? Places{kCabPointPlace} : Places{}},
            {kEngine, kSlotBBytes, engine},
        };
        if (variant == 2) {
            uses.push_back({kCab, kSlotABytes, {kCabPlace}});
            uses.push_back({kCabPoint, kSlotCBytes, {kCabPointPlace}});
        }
        if (shown) uses.push_back({kEngineCab, kSlotCBytes, {kEngineCabPlace}});
        return uses;
    };
    // Variant v shows v parts of the text; a part ends after a record that holds ">" or at the
    // end of the range.
    d.text = [](frame::StepNeeds& step) {
        auto text = step.text();
        const long variant = step.number_arg(1);
        if (!text || (variant != 1 && variant != 2)) return;
        const int first = text->pointer(),
                  last = static_cast<int>(frame::round_whole(step.state().text_last_record));
        int shown = 0, n = first;
        for (int part = 1; part <= variant && n <= last; ++part)
            for (bool end = false; !end && n <= last; ++n, ++shown)
                end = text->record(n).find('>') != std::string::npos;
        if (shown > kLastTextRow - kFirstTextRow + 1)
            step.problem_at(text->file_name(), first,
                            "the text shows " + std::to_string(shown) +
                                " records, one a row from row " + std::to_string(kFirstTextRow) +
                                ", but only rows " + std::to_string(kFirstTextRow) + " to " +
                                std::to_string(kLastTextRow) + " hold them");
        else if (shown > kLastUnscrolledRow - kFirstTextRow + 1)
            step.warning_at(text->file_name(), first,
                            frame::scroll_warning("the text", shown, kFirstTextRow,
                                                  kLastUnscrolledRow - kFirstTextRow + 1));
        step.range_as_written("the text");
    };
    return d;
}

}  // namespace modules::sequence
