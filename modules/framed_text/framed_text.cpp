#include "modules/framed_text/framed_text.h"

#include <string>

#include "frame/keys.h"
#include "frame/pictures.h"
#include "frame/screen.h"
#include "modules/framed_text/description.h"

namespace modules {
namespace {

using framed::kBulletSlotBytes;
constexpr int kMarkerThreshold = 228;
constexpr int kFrameColour = 7;

struct FramedText {
    frame::PictureSlot bullet{kBulletSlotBytes};
    int row = 0;
    int column = 0;
};

int whole_number(const std::string& text) {
    return static_cast<int>(frame::round_whole(frame::numeric_value(text)));
}

// Style "1" has the frame below a strip for the driver's stored picture; "2" and "4" run the
// frame along the very top; any other style keeps the screen that is shown.
void draw_frame(frame::Lesson& lesson) {
    const std::string& style = lesson.state.module_arg1;
    if (style == "1") {
        frame::set_up_standard_graphics_screen(lesson);
        frame::draw_frame_lines(lesson, 10, kFrameColour);
        frame::place_picture(lesson, lesson.state.frame_picture, frame::kPictureStoreName,
                             framed::kStorePlace.x, framed::kStorePlace.y,
                             pc::PlaceMode::overwrite);
    } else if (style == "2" || style == "4") {
        frame::set_up_standard_graphics_screen(lesson);
        frame::draw_frame_lines(lesson, 0, kFrameColour);
    }
}

// Blanks everything right of and below the start cell, from two pixels left of it and one
// pixel above it.
void clear_text_area(frame::Lesson& lesson, const FramedText& m) {
    lesson.pc.display.graphics().filled_box(m.column * 8 - 10, m.row * 8 - 9, 319, 199, 0);
}

// A "*" prints as a blank with the bullet picture over its cell; the cursor has already
// moved on.
void print_bullet(frame::Lesson& lesson, const FramedText& m, int position) {
    lesson.pc.display.print(" ");
    const frame::ScreenPlace at = framed::bullet_place(m.row, m.column, position);
    frame::place_picture(lesson, m.bullet, at.x, at.y, pc::PlaceMode::overwrite);
}

// Characters 1 to (40 - column) of the record that is in the buffer: the last column written
// is 39.
void print_record(frame::Lesson& lesson, const FramedText& m) {
    const frame::MarkerRule markers{kMarkerThreshold, false,
                                    [&](int k) { frame::set_graphics_text_colour(lesson, k); }};
    for (int i = 1; i <= 40 - m.column; ++i) {
        const char c = lesson.record[i - 1];
        lesson.state.char_code = static_cast<frame::Number>(static_cast<unsigned char>(c));
        if (c == '*')
            print_bullet(lesson, m, i);
        else
            frame::print_with_markers(lesson, std::string_view(&c, 1), markers);
    }
}

void draw_text(frame::Lesson& lesson, FramedText& m) {
    const frame::CourseState& s = lesson.state;
    draw_frame(lesson);
    m.row = whole_number(s.module_arg2);
    m.column = whole_number(s.module_arg3);
    clear_text_area(lesson, m);
    const int first = static_cast<int>(frame::round_whole(s.text_first_record));
    const int last = static_cast<int>(frame::round_whole(s.text_last_record));
    for (int n = first; n <= last; ++n) {
        lesson.pc.display.locate(m.row, m.column);
        lesson.read_record(n);
        print_record(lesson, m);
        ++m.row;
    }
}

// "2" asks the driver for the step flags plus the plain continue prompt, "NOPROMPT" for no
// prompt at all, anything else for the usual hand-back prompt. The colour of the last marker
// stays in force.
void hand_back(frame::CourseState& s) {
    if (s.module_arg4 == "2") {
        s.next_step = s.step_flag_1 + s.step_flag_2 + s.pause_code;
        s.prompt_position = "2539";
    } else if (s.module_arg4 != "NOPROMPT") {
        s.next_step = s.handback_code;
        s.prompt_position = "2539";
    }
}

}  // namespace

void framed_text(frame::Lesson& lesson) {
    FramedText m;
    frame::start_up_wait(lesson);
    if (!lesson.quit_requested()) {
        frame::load_picture(lesson, m.bullet, lesson.state.file_prefix + framed::kBulletPicture);
        draw_text(lesson, m);
        hand_back(lesson.state);
    }
    lesson.start_return_program();
}

}  // namespace modules
