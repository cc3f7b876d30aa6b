/*
 * Shows one fixed screen and hands control back to the calling program. agreement_screen loads the
 * font and the pictures first, then draw_screen builds the picture from top to bottom: heading,
 * panel lines, panel labels and pictures, course text. The loaded pictures live in a local
 * AgreementScreen, while colours, the record range and the hand-back values travel through the
 * lesson's course state. Picture names, places and the first text row come from the description
 * header.
 */
#include "modules/agreement_screen/agreement_screen.h"

#include <array>
#include <string>

#include "frame/keys.h"
#include "frame/pictures.h"
#include "frame/screen.h"
#include "frame/small_font.h"
#include "modules/agreement_screen/description.h"

namespace modules {
namespace {

using agreement::kPanelPictureBytes;
using agreement::kPanelPictures;

constexpr int kMarkerThreshold = 228;
constexpr int kMarkerColour = 2;

// One slot per entry of kPanelPictures, matched by index: load_panel_pictures fills panels[i] and
// place_panel_picture reads it back, so both arrays must keep the same length and order.
struct AgreementScreen {
    std::array<frame::PictureSlot, 4> panels{
        frame::PictureSlot{kPanelPictureBytes}, frame::PictureSlot{kPanelPictureBytes},
        frame::PictureSlot{kPanelPictureBytes}, frame::PictureSlot{kPanelPictureBytes}};
};

void load_panel_pictures(frame::Lesson& lesson, AgreementScreen& m) {
    for (std::size_t i = 0; i < kPanelPictures.size(); ++i)
        frame::load_picture(lesson, m.panels[i], lesson.state.file_prefix + kPanelPictures[i].file);
}

// The graphics screen with the colour signal on, background colour_16 and palette 0.
void switch_screen(frame::Lesson& lesson) {
    pc::Display& display = lesson.pc.display;
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().set_background(static_cast<int>(frame::round_whole(lesson.state.colour_16)));
    display.graphics().set_palette(0);
}

// Four panels 72 pixels wide, each 8 pixels lower than the one before, open at the bottom.
void draw_panel_lines(frame::Lesson& lesson) {
    pc::GraphicsScreen& g = lesson.pc.display.graphics();
    const int colour = static_cast<int>(frame::round_whole(lesson.state.colour_01));
    // Neighbouring panels share an upright, which starts at the top of the higher, left-hand
    // panel: the one at x = 87 runs from y = 24 although the second panel begins at y = 32. All
    // uprights stop at y = 111, above text row 16, which starts at y = 120.
    g.line(15, 24, 87, 24, colour);
    g.line(15, 24, 15, 111, colour);
    g.line(87, 24, 87, 111, colour);
    g.line(87, 32, 159, 32, colour);
    g.line(159, 32, 159, 111, colour);
    g.line(159, 40, 231, 40, colour);
    g.line(231, 40, 231, 111, colour);
    g.line(231, 48, 303, 48, colour);
    g.line(303, 48, 303, 111, colour);
}

void print_at(frame::Lesson& lesson, int row, int column, std::string_view text) {
    lesson.pc.display.locate(row, column);
    lesson.pc.display.print(text);
}

// The picture of panel i (0 to 3) at its place.
void place_panel_picture(frame::Lesson& lesson, const AgreementScreen& m, std::size_t i) {
    const frame::ScreenPlace& at = kPanelPictures[i].place;
    frame::place_picture(lesson, m.panels[i], at.x, at.y, pc::PlaceMode::exclusive_or);
}

void draw_panel_contents(frame::Lesson& lesson, const AgreementScreen& m) {
    // Labels go down one text row per panel, matching the 8-pixel step of the panel tops. Column 5
    // starts at x = 32, inside the first panel's 15 to 87.
    print_at(lesson, 5, 5, "PHASE");
    print_at(lesson, 6, 6, "ONE");
    place_panel_picture(lesson, m, 0);
    print_at(lesson, 6, 14, "PHASE");
    print_at(lesson, 7, 15, "TWO");
    place_panel_picture(lesson, m, 1);
    print_at(lesson, 7, 23, "PHASE");
    print_at(lesson, 8, 23, "THREE");
    place_panel_picture(lesson, m, 2);
    // Row 8 covers y = 56 to 63 and this panel's picture starts at y = 64, directly under the
    // label.
    print_at(lesson, 8, 32, "PHASE");
    place_panel_picture(lesson, m, 3);
}

// One record per row from row 16, all 40 characters from column 1 (a character in the last
// column leaves the cursor there, so a full row does not run on). A code above 228 switches
// the text to colour 2 and shows as a blank; ">" shows as a blank.
void show_course_text(frame::Lesson& lesson) {
    // The callback ignores which code it was given: every marker selects the same colour.
    const frame::MarkerRule markers{kMarkerThreshold, true, [&](int) {
                                        frame::set_graphics_text_colour(lesson, kMarkerColour);
                                    }};
    const frame::CourseState& s = lesson.state;
    int row = agreement::kFirstTextRow;
    const int last = static_cast<int>(frame::round_whole(s.text_last_record));
    // Records 5 to 8 would land on rows 16 to 19; a range whose last record is below its first
    // prints nothing. The row is not tested here, so the range must fit rows 16 to 25, which is
    // ten records.
    for (int n = static_cast<int>(frame::round_whole(s.text_first_record)); n <= last; ++n, ++row) {
        lesson.read_record(n);
        lesson.pc.display.locate(row, 1);
        frame::print_with_markers(lesson, lesson.record, markers);
    }
}

void draw_screen(frame::Lesson& lesson, const AgreementScreen& m, const frame::SmallFont& font) {
    frame::set_up_graphics_screen(
        lesson, {.colour_signal = true,
                 .background = static_cast<int>(frame::round_whole(lesson.state.colour_16)),
                 .palette = 0});
    frame::draw_small_text(lesson, font, "  YOUR CUSTOMER AGREES ...", 18, 2);
    switch_screen(lesson);
    draw_panel_lines(lesson);
    draw_panel_contents(lesson, m);
    show_course_text(lesson);
}

}  // namespace

void agreement_screen(frame::Lesson& lesson) {
    frame::CourseState& s = lesson.state;
    AgreementScreen m;
    frame::start_up_wait(lesson);
    if (!lesson.quit_requested()) {
        const frame::SmallFont font = frame::load_font(lesson);
        load_panel_pictures(lesson, m);
        // The font and pictures are loaded whatever the argument is; only the drawing depends on
        // it.
        if (frame::numeric_value(s.module_arg1) == 1) draw_screen(lesson, m, font);
        // A marker in the course text may have left colour 2 selected, so the text colour is set
        // again before the hand-back.
        frame::set_graphics_text_colour(lesson, 3);
        s.next_step = s.handback_code;
        s.prompt_position = "2539";
    }
    // Reached on a quit request too, in which case next_step and prompt_position keep their old
    // values.
    lesson.start_return_program();
}

}  // namespace modules
