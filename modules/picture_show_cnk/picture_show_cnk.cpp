#include "modules/picture_show_cnk/picture_show_cnk.h"

#include <string>

#include "frame/keys.h"
#include "frame/pictures.h"
#include "frame/screen.h"
#include "modules/picture_show_cnk/description.h"

namespace modules {
namespace {

using namespace show_cnk;

constexpr long kFrameSteps = 500;
constexpr long kLastPairSteps = 800;
constexpr int kTextColumn = 6;

struct PictureShow {
    frame::PictureSlot a{kSlotABytes};
    frame::PictureSlot b{kSlotBBytes};
    int first_record = 0;
    int last_record = 0;
    int text_row = 0;
};

void load(frame::Lesson& lesson, frame::PictureSlot& slot, const char* name) {
    frame::load_picture(lesson, slot, lesson.state.file_prefix + name);
}

void place(frame::Lesson& lesson, const frame::PictureSlot& slot, frame::ScreenPlace at) {
    frame::place_picture(lesson, slot, at.x, at.y, pc::PlaceMode::overwrite);
}

// The pictures come first and the screen is set up before the start-up wait, so the learner
// waits at an empty screen.
void prepare(frame::Lesson& lesson, PictureShow& m) {
    m.first_record = static_cast<int>(frame::round_whole(lesson.state.text_first_record));
    m.last_record = static_cast<int>(frame::round_whole(lesson.state.text_last_record));
    load(lesson, m.a, kFirstPair[0]);
    load(lesson, m.b, kFirstPair[1]);
    frame::set_up_standard_graphics_screen(lesson);
    m.text_row = kFirstTextRow;
}

// The two pictures alternate three times at one spot; the second pair follows directly.
void animate(frame::Lesson& lesson, PictureShow& m) {
    place(lesson, m.a, kAnimationPlace);
    for (int turn = 0; turn < 3; ++turn) {
        place(lesson, m.a, kAnimationPlace);
        frame::count_pause(lesson, kFrameSteps);
        place(lesson, m.b, kAnimationPlace);
        frame::count_pause(lesson, kFrameSteps);
    }
    load(lesson, m.a, kSecondPair[0]);
    place(lesson, m.a, kAnimationPlace);
    load(lesson, m.b, kSecondPair[1]);
    place(lesson, m.b, kAnimationPlace);
    frame::count_pause(lesson, kLastPairSteps);
}

// The pause message in graphics text colour 3, ending at column 38, cursor hidden; any key.
void pause(frame::Lesson& lesson) {
    frame::PauseStyle style;
    style.right_edge = 38;
    style.hide_cursor = true;
    frame::set_graphics_text_colour(lesson, 3);
    frame::bottom_line_pause(lesson, lesson.state.pause_message, style);
}

// Each record without its first character, one per row from row 20, column 6.
void show_closing_picture(frame::Lesson& lesson, PictureShow& m) {
    lesson.pc.display.clear();
    load(lesson, m.a, kClosingPicture);
    place(lesson, m.a, kClosingPlace);
    const int line_colour = static_cast<int>(frame::round_whole(lesson.state.colour_01));
    lesson.pc.display.graphics().box(0, 150, 319, 150, line_colour);
    for (int n = m.first_record; n <= m.last_record; ++n) {
        lesson.read_record(n);
        lesson.pc.display.locate(m.text_row, kTextColumn);
        lesson.pc.display.print(std::string_view(lesson.record).substr(1));
        ++m.text_row;
    }
}

}  // namespace

void picture_show_cnk(frame::Lesson& lesson) {
    PictureShow m;
    prepare(lesson, m);
    frame::start_up_wait(lesson);
    if (!lesson.quit_requested()) {
        frame::draw_frame_lines(lesson, 10, 3);
        animate(lesson, m);
        pause(lesson);
        show_closing_picture(lesson, m);
        lesson.state.next_step = lesson.state.handback_code;
        lesson.state.prompt_position = "2539";
    }
    lesson.start_return_program();
}

}  // namespace modules
