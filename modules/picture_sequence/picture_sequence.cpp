#include "modules/picture_sequence/picture_sequence.h"

#include <string>

#include "frame/keys.h"
#include "frame/pictures.h"
#include "frame/screen.h"

namespace modules {
namespace {

constexpr std::size_t kSlotABytes = 2150;
constexpr std::size_t kSlotBBytes = 2918;
constexpr std::size_t kSlotCBytes = 6328;
constexpr int kMarkerThreshold = 128;
constexpr int kFirstTextRow = 11;
constexpr int kTextColumn = 4;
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

void place(frame::Lesson& lesson, const frame::PictureSlot& slot, int x, int y) {
    frame::place_picture(lesson, slot, x, y, pc::PlaceMode::overwrite);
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
    place(lesson, m.c, 0, 71);
    place(lesson, m.b, 0, 0);
    place(lesson, m.a, 270, 8);
    for (int p = 0; p <= 110; p += 10) {
        frame::count_pause(lesson, kStepPause);
        place(lesson, m.b, p, 0);
        lesson.pc.display.graphics().filled_box(p - 7, 69, p + 2, 51, 0);
    }
    frame::count_pause(lesson, kStepPause);
    load(lesson, m.c, "engc.SCR");
    place(lesson, m.a, 270, 8);
    frame::count_pause(lesson, kEngineSwapPause);
    place(lesson, m.c, 0, 0);
    show_text_part(lesson, m);
}

// The pictures appear one after another over the screen that is shown, with the text in
// two parts between them.
void variant_two_parts(frame::Lesson& lesson, PictureSequence& m) {
    load(lesson, m.c, "trck.SCR");
    place(lesson, m.c, 0, 71);
    load(lesson, m.b, "engi.SCR");
    load(lesson, m.a, "cab1.SCR");
    load(lesson, m.c, "cbpt.SCR");
    place(lesson, m.b, 0, 0);
    show_text_part(lesson, m);
    place(lesson, m.c, 270, 8);
    frame::count_pause(lesson, kStepPause);
    place(lesson, m.a, 187, 8);
    load(lesson, m.c, "engc.SCR");
    place(lesson, m.c, 0, 0);
    show_text_part(lesson, m);
}

}  // namespace

void picture_sequence(frame::Lesson& lesson) {
    frame::CourseState& s = lesson.state;
    PictureSequence m;
    m.text_row = kFirstTextRow;
    m.next_record = static_cast<int>(frame::round_whole(s.text_first_record));
    frame::start_up_wait(lesson);
    load(lesson, m.c, "trck.SCR");
    load(lesson, m.a, "cbpt.SCR");
    load(lesson, m.b, "engi.SCR");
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
