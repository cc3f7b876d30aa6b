/*
 * Declares the pictures and text range the show needs, as two callbacks. The picture list is the
 * same for any course state; the text callback checks the record range against the rows under the
 * closing picture.
 */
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
        const std::string what = "the text under the closing picture";
        step.range_rows(kFirstTextRow, kLastTextRow, what);
        step.range_as_written(what);
        const int records = step.range_records();
        auto text = step.text();
        // Rows 20 to 23 hold four records, so five or six give the scroll warning. Seven or more
        // exceed row 25, the limit already passed to range_rows.
        if (text && records > kLastUnscrolledRow - kFirstTextRow + 1 &&
            records <= kLastTextRow - kFirstTextRow + 1)
            step.warning_at(text->file_name(), text->pointer(),
                            frame::scroll_warning(what, records, kFirstTextRow,
                                                  kLastUnscrolledRow - kFirstTextRow + 1));
    };
    return d;
}

}  // namespace modules::show_cnk
