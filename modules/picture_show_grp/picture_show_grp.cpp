#include "modules/picture_show_grp/picture_show_grp.h"

#include <string>

#include "frame/keys.h"
#include "frame/pictures.h"
#include "frame/screen.h"
#include "modules/picture_show_grp/description.h"
#include "platform/pc/errors.h"

namespace modules {
namespace {

using namespace show_grp;

constexpr long kFrameSteps = 300;

struct PictureShow {
    frame::PictureSlot a{kSlotBytes};
    frame::PictureSlot b{kSlotBytes};
    int record = 0;     // the next record to read
    int end_limit = 0;  // a block stops before this record
    int text_row = 0;
    int text_column = 0;
};

void place(frame::Lesson& lesson, const frame::PictureSlot& slot) {
    frame::place_picture(lesson, slot, kPicturePlace.x, kPicturePlace.y, pc::PlaceMode::overwrite);
}

// Reads whole records into text_lines from entry 0 up to a ">" record or the end limit, and
// steps over the record that stopped it. Once the end limit is reached the record there is
// not read again: every later block is empty whatever it holds.
void load_block(frame::Lesson& lesson, PictureShow& m) {
    frame::CourseState& s = lesson.state;
    int count = 0;
    auto another_line = [&] {
        if (m.record >= m.end_limit) return false;
        lesson.read_record(m.record);
        return lesson.record[0] != '>';
    };
    while (another_line()) {
        if (count == frame::kTextLineCount)
            throw pc::CourseDataError("the text block that ends at record " +
                                      std::to_string(m.record) +
                                      " of the course text has more than " +
                                      std::to_string(frame::kTextLineCount) + " records");
        s.text_lines[count] = lesson.record;
        ++m.record;
        ++count;
    }
    ++m.record;
    s.text_line_count = static_cast<frame::Number>(count);
}

// Each line without its first character, one per row from the text position down.
void print_block(frame::Lesson& lesson, PictureShow& m) {
    const int count = static_cast<int>(lesson.state.text_line_count);
    for (int i = 0; i < count; ++i) {
        lesson.pc.display.locate(m.text_row, m.text_column);
        lesson.pc.display.print(std::string_view(lesson.state.text_lines[i]).substr(1));
        ++m.text_row;
    }
}

void show_block_at(frame::Lesson& lesson, PictureShow& m, int row, int column) {
    m.text_row = row;
    m.text_column = column;
    load_block(lesson, m);
    print_block(lesson, m);
}

void animate(frame::Lesson& lesson, PictureShow& m) {
    place(lesson, m.a);
    for (int turn = 0; turn < 3; ++turn) {
        place(lesson, m.a);
        frame::count_pause(lesson, kFrameSteps);
        place(lesson, m.b);
        frame::count_pause(lesson, kFrameSteps);
    }
}

// The pause message ends at column 38 in the text colour in force; afterwards the lower part
// of the screen is blanked for the third block.
void pause(frame::Lesson& lesson) {
    frame::PauseStyle style;
    style.right_edge = 38;
    frame::bottom_line_pause(lesson, lesson.state.pause_message, style);
    lesson.pc.display.graphics().filled_box(0, 119, 319, 199, 0);
}

void show(frame::Lesson& lesson, PictureShow& m) {
    const frame::CourseState& s = lesson.state;
    m.end_limit = static_cast<int>(frame::round_whole(s.text_last_record));
    m.record = static_cast<int>(frame::round_whole(s.text_first_record));
    frame::load_picture(lesson, m.a, s.file_prefix + kPictures[0]);
    frame::load_picture(lesson, m.b, s.file_prefix + kPictures[1]);
    frame::set_up_standard_graphics_screen(lesson);
    show_block_at(lesson, m, kFirstBlockRow, kFirstBlockColumn);
    animate(lesson, m);
    show_block_at(lesson, m, kLaterBlockRow, kLaterBlockColumn);
    pause(lesson);
    show_block_at(lesson, m, kLaterBlockRow, kLaterBlockColumn);
}

}  // namespace

void picture_show_grp(frame::Lesson& lesson) {
    PictureShow m;
    frame::start_up_wait(lesson);
    if (!lesson.quit_requested()) {
        show(lesson, m);
        lesson.state.next_step = lesson.state.handback_code;
        lesson.state.prompt_position = "2539";
    }
    lesson.start_return_program();
}

}  // namespace modules
