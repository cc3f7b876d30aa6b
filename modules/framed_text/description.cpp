/*
 * Declares the arguments, pictures and course text that a step needs. The picture list depends on
 * the text: each record is scanned for "*", and bullet_place, which the drawing code also uses,
 * gives the spot.
 */
#include "modules/framed_text/description.h"

namespace modules::framed {
namespace {

int whole(frame::Number value) { return static_cast<int>(frame::round_whole(value)); }
int whole(const std::string& text) { return whole(frame::numeric_value(text)); }

}  // namespace

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.arguments = {1, 2, 3, 4};
    d.known_values = {
        frame::known_texts(1, "a frame style", {"1", "2", "4", ""}),
        frame::known_texts(4, "a hand-back", {"2", "NOPROMPT", ""}),
    };
    d.limits = {{2, 1, kLastRow, "the start row"}, {3, 1, kLastColumn, "the start column"}};
    // Each record shows its characters 1 to (40 - column); a "*" among them places a bullet.
    d.pictures = [](const frame::CourseState& s, const frame::RecordAt& record) {
        std::vector<frame::PictureUse> uses;
        // Only style "1" draws the stored picture, so the other styles do not ask for it.
        if (s.module_arg1 == "1") uses.push_back(frame::stored_picture(kStorePlace));
        frame::PictureUse bullet{kBulletPicture, kBulletSlotBytes, {}};
        const int row = whole(s.module_arg2), column = whole(s.module_arg3);
        const int first = whole(s.text_first_record), last = whole(s.text_last_record);
        for (int n = first; first >= 1 && n <= last; ++n) {
            const std::string line = record(n);
            // With column 5 the scan covers characters 1 to 35, the last of which lands on column
            // 39.
            for (int i = 1; i <= 40 - column && i <= static_cast<int>(line.size()); ++i)
                if (line[static_cast<std::size_t>(i - 1)] == '*')
                    bullet.places.push_back(bullet_place(row + n - first, column, i));
        }
        uses.push_back(std::move(bullet));
        return uses;
    };
    d.text = [](frame::StepNeeds& step) {
        step.range_rows(static_cast<int>(step.number_arg(2)), kLastRow, "the framed text");
        step.range_as_written("the framed text");
    };
    return d;
}

}  // namespace modules::framed
