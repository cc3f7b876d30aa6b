#include "modules/picture_sequence/picture_sequence.h"

#include <string>

#include "frame/keys.h"
#include "frame/pictures.h"
#include "frame/screen.h"
#include "modules/picture_sequence/description.h"

namespace modules {
namespace {

using namespace sequence;

constexpr int kMarkerThreshold = 128;
constexpr long kStepPause = 500;
constexpr long kEngineSwapPause = 700;

struct PictureSequence {
    frame::PictureSlot a{kSlotABytes};
    frame::PictureSlot b{kSlotBBytes};
    frame::PictureSlot c{kSlotCBytes};
    int text_row = 0;
    int next_record = 0;
    bool part_end = false;  // the record just shown carried ">"
};

void load(frame::Lesson& lesson, frame::PictureSlot& slot, const char* name) {
    frame::load_picture(lesson, slot, lesson.state.file_prefix + name);
}

void place(frame::Lesson& lesson, const frame::PictureSlot& slot, frame::ScreenPlace at) {
    frame::place_picture(lesson, slot, at.x, at.y, pc::PlaceMode::overwrite);
}

// The graphics screen in the course background; the palette and what is on the screen stay.
void switch_to_graphics(frame::Lesson& lesson) {
    pc::Display& display = lesson.pc.display;
    display.set_mode(pc::ScreenMode::graphics, display.colour_signal());
    display.graphics().set_background(frame::scheme_colour(lesson.state, lesson.state.colour_17));
}

// Records one per row from the text row, column 4, each 40 characters running on into the
// next row. A code above 128 changes the text colour, ">" shows as a blank and ends the part
// after its record; the part ends at the last record of the range too.
void show_text_part(frame::Lesson& lesson, PictureSequence& m) {
    const int last = static_cast<int>(frame::round_whole(lesson.state.text_last_record));
    if (m.next_record > last) return;
    const frame::MarkerRule markers{kMarkerThreshold, true,
                                    [&](int k) { frame::set_graphics_text_colour(lesson, k); }};
    for (;;) {
        const int shown = m.next_record;
        lesson.read_record(shown);
        ++m.next_record;
        lesson.pc.display.locate(m.text_row, kTextColumn);
        ++m.text_row;
        m.part_end = lesson.record.find('>') != std::string::npos;
        frame::print_with_markers(lesson, lesson.record, markers);
        if (m.part_end) {
            m.part_end = false;
            return;
        }
        if (shown == last) return;
    }
}

// The engine moves right across the top in twelve steps of ten pixels; the strip behind it
// is blanked at every step.
void variant_moving_engine(frame::Lesson& lesson, PictureSequence& m) {
    lesson.pc.display.clear();
    place(lesson, m.c, kTruckPlace);
    place(lesson, m.b, kEnginePlace);
    place(lesson, m.a, kCabPointPlace);
    for (int p = 0; p <= kEngineLastX; p += kEngineStepX) {
        frame::count_pause(lesson, kStepPause);
        place(lesson, m.b, {p, 0});
        lesson.pc.display.graphics().filled_box(p - 7, 69, p + 2, 51, 0);
    }
    frame::count_pause(lesson, kStepPause);
    load(lesson, m.c, kEngineCab);
    place(lesson, m.a, kCabPointPlace);
    frame::count_pause(lesson, kEngineSwapPause);
    place(lesson, m.c, kEngineCabPlace);
    show_text_part(lesson, m);
}

// The pictures appear one after another over the screen that is shown, with the text in
// two parts between them.
void variant_two_parts(frame::Lesson& lesson, PictureSequence& m) {
    load(lesson, m.c, kTruck);
    place(lesson, m.c, kTruckPlace);
    load(lesson, m.b, kEngine);
    load(lesson, m.a, kCab);
    load(lesson, m.c, kCabPoint);
    place(lesson, m.b, kEnginePlace);
    show_text_part(lesson, m);
    place(lesson, m.c, kCabPointPlace);
    frame::count_pause(lesson, kStepPause);
    place(lesson, m.a, kCabPlace);
    load(lesson, m.c, kEngineCab);
    place(lesson, m.c, kEngineCabPlace);
    show_text_part(lesson, m);
}

}  // namespace

void picture_sequence(frame::Lesson& lesson) {
    frame::CourseState& s = lesson.state;
    PictureSequence m;
    m.text_row = kFirstTextRow;
    m.next_record = static_cast<int>(frame::round_whole(s.text_first_record));
    frame::start_up_wait(lesson);
    load(lesson, m.c, kTruck);
    load(lesson, m.a, kCabPoint);
    load(lesson, m.b, kEngine);
    if (!lesson.quit_requested()) {
        switch_to_graphics(lesson);
        const long variant = frame::round_whole(frame::numeric_value(s.module_arg1));
        if (variant == 1) variant_moving_engine(lesson, m);
        if (variant == 2) variant_two_parts(lesson, m);
        frame::set_graphics_text_colour(
            lesson, static_cast<int>(frame::round_whole(s.graphics_text_colour_3)));
        s.next_step = s.handback_code;
        s.prompt_position = "2539";
    }
    lesson.start_return_program();
}

}  // namespace modules
