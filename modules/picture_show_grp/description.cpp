/*
 * Declares two pictures that share one slot size and one place, and checks three consecutive text
 * blocks. Each block is tested against its own rows and for being shown as written; the later two
 * share the same rows and can also give a scroll warning.
 */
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
        // Blocks are taken from the text in order, so this call must come before the loop that
        // takes the second and third.
        const frame::Section first = text->records(false);
        text->fits(first, kFirstBlockRow, kFirstBlockLastRow, "the first text block");
        text->as_written(first, "the first text block");
        for (const char* what : {"the second text block", "the third text block"}) {
            const frame::Section block = text->records(false);
            text->fits(block, kLaterBlockRow, kLastRow, what);
            text->as_written(block, what);
            // Warns only when the block passes the last unscrolled row yet still ends by kLastRow;
            // a longer one is left to the fits call above.
            if (block.lines > kLastUnscrolledRow - kLaterBlockRow + 1 &&
                block.lines <= kLastRow - kLaterBlockRow + 1)
                step.warning_at(text->file_name(), block.first_record,
                                frame::scroll_warning(what, block.lines, kLaterBlockRow,
                                                      kLastUnscrolledRow - kLaterBlockRow + 1));
        }
    };
    return d;
}

}  // namespace modules::show_grp
