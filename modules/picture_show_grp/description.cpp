#include "modules/picture_show_grp/description.h"

namespace modules::show_grp {

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.pictures = [](const frame::CourseState&, const frame::RecordAt&) {
        return std::vector<frame::PictureUse>{{kPictures[0], kSlotBytes, {kPicturePlace}},
                                              {kPictures[1], kSlotBytes, {kPicturePlace}}};
    };
    // Each block is whole records up to a ">" record; text_last_record is never read.
    d.text = [](frame::StepNeeds& step) {
        auto text = step.text();
        if (!text) return;
        text->fits(text->records(false), kFirstBlockRow, kFirstBlockLastRow,
                   "the first text block");
        text->fits(text->records(false), kLaterBlockRow, kLastRow, "the second text block");
        text->fits(text->records(false), kLaterBlockRow, kLastRow, "the third text block");
    };
    return d;
}

}  // namespace modules::show_grp
