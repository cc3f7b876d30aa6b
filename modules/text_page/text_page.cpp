/*
 * Draws one page from the course state and then tells the driver how to go on. Drawing is skipped
 * when the learner quits during the start-up wait, but control still goes to the return program.
 * The hand-back is worked out only after the page is drawn.
 */
#include "modules/text_page/text_page.h"

#include <span>
#include <string_view>

#include "frame/keys.h"
#include "frame/pictures.h"
#include "frame/screen.h"
#include "modules/text_page/description.h"

namespace modules {
namespace {

using page::kFirstTextRow;
constexpr int kTextColumn = 6;
// From column 6, 35 characters end exactly in column 40, so a record never runs into the next row.
constexpr int kShownCharacters = 35;
constexpr int kFrameTop = 10;
constexpr int kDefaultDrawingColour = 3;

int whole(frame::Number value) { return static_cast<int>(frame::round_whole(value)); }

void draw_page(frame::Lesson& lesson) {
    const frame::CourseState& s = lesson.state;
    pc::Display& display = lesson.pc.display;

    frame::GraphicsScreenSetUp setup;
    setup.colour_signal = true;
    setup.background = whole(s.colour_16);
    setup.palette = whole(s.colour_01);
    frame::set_up_graphics_screen(lesson, setup);

    frame::place_picture(lesson, s.frame_picture, frame::kPictureStoreName, page::kStorePlace.x,
                         page::kStorePlace.y, pc::PlaceMode::overwrite);
    frame::draw_frame_lines(lesson, kFrameTop, kDefaultDrawingColour);

    // The end of the range is fixed when the loop starts.
    const int first = whole(s.text_first_record), last = whole(s.text_last_record);
    // One record a row: rows 12 to 25 hold 14 records, the limit that the description sets for the
    // range.
    int row = kFirstTextRow;
    for (int n = first; n <= last; ++n, ++row) {
        lesson.read_record(n);
        display.locate(row, kTextColumn);
        display.print(std::string_view(lesson.record).substr(0, kShownCharacters));
    }
}

}  // namespace

void text_page(frame::Lesson& lesson) {
    frame::CourseState& s = lesson.state;
    frame::start_up_wait(lesson);
    if (!lesson.quit_requested()) draw_page(lesson);
    // Zero stands after a quit, and also when module_arg1 is neither "S" nor "U".
    s.next_step = 0;
    if (lesson.quit_requested()) {
        lesson.start_return_program();
        return;
    }
    const frame::Number flags = s.step_flag_1 + s.step_flag_2;
    if (s.module_arg1 == "S")
        s.next_step = flags + s.handback_code;
    else if (s.module_arg1 == "U")
        s.next_step = flags + s.pause_code;
    s.prompt_position = "2439";
    lesson.start_return_program();
}

}  // namespace modules
