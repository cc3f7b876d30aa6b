#include "modules/picture_show_cnk/description.h"

namespace modules::show_cnk {

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.pictures = [](const frame::CourseState&, const frame::RecordAt&) {
        return std::vector<frame::PictureUse>{
            {kFirstPair[0], kSlotABytes, {kAnimationPlace}},
            {kFirstPair[1], kSlotBBytes, {kAnimationPlace}},
            {kSecondPair[0], kSlotABytes, {kAnimationPlace}},
            {kSecondPair[1], kSlotBBytes, {kAnimationPlace}},
            {kClosingPicture, kSlotABytes, {kClosingPlace}},
        };
    };
    d.text = [](frame::StepNeeds& step) {
        step.range_rows(kFirstTextRow, kLastTextRow, "the text under the closing picture");
    };
    return d;
}

}  // namespace modules::show_cnk
