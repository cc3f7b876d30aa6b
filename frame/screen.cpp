/*
 * Sets up the text and graphics screens and prints marked course text on them. The set-ups choose
 * the mode first, then colours, and clear last; optional settings left empty keep what the display
 * has. A plain monitor turns scheme colours into 0 before they reach a set-up.
 */
#include "frame/screen.h"

namespace frame {

bool plain_monitor(const CourseState& state) {
    return is_set(state.monitor_flag_1) || is_set(state.monitor_flag_2);
}

int scheme_colour(const CourseState& state, Number colour) {
    return plain_monitor(state) ? 0 : static_cast<int>(round_whole(colour));
}

void set_up_text_screen(Lesson& lesson, const TextScreenSetUp& setup) {
    pc::Display& display = lesson.pc.display;
    // Any column count other than 40 gives the 80-column screen.
    display.set_mode(setup.columns == 40 ? pc::ScreenMode::text40 : pc::ScreenMode::text80,
                     setup.colour_signal.value_or(display.colour_signal()));
    if (setup.page_zero) display.set_pages(0, 0);
    display.set_foreground(setup.foreground);
    display.set_background(setup.background);
    if (setup.border) display.set_border(*setup.border);
    display.clear();
}

void set_up_graphics_screen(Lesson& lesson, const GraphicsScreenSetUp& setup) {
    pc::Display& display = lesson.pc.display;
    display.set_mode(pc::ScreenMode::graphics,
                     setup.colour_signal.value_or(display.colour_signal()));
    display.graphics().set_background(setup.background);
    if (setup.palette) display.graphics().set_palette(*setup.palette);
    display.clear();
}

void set_up_standard_graphics_screen(Lesson& lesson) {
    // The palette stays unset here, so the one in force is kept.
    GraphicsScreenSetUp setup;
    setup.background = scheme_colour(lesson.state, lesson.state.colour_17);
    set_up_graphics_screen(lesson, setup);
}

// With `top` at 20 the lines across are at rows 20 and 22, and those down run from there to row
// 199 at columns 10 and 12.
void draw_frame_lines(Lesson& lesson, int top, int colour) {
    pc::GraphicsScreen& g = lesson.pc.display.graphics();
    g.line(10, top, 319, top, colour);
    g.line(12, top + 2, 319, top + 2, colour);
    g.line(10, top, 10, 199, colour);
    g.line(12, top + 2, 12, 199, colour);
}

void set_graphics_text_colour(Lesson& lesson, int colour) {
    // The address is held as a Number in the course state, so it is rounded to a whole one first.
    lesson.pc.display.poke(static_cast<int>(round_whole(lesson.state.text_colour_address)), colour);
}

void print_with_markers(Lesson& lesson, std::string_view text, const MarkerRule& rule) {
    pc::Display& display = lesson.pc.display;
    for (char c : text) {
        // Where char is signed, codes above 127 would be negative and never pass the threshold
        // without this cast.
        const int code = static_cast<unsigned char>(c);
        if (code > rule.threshold) {
            // With the threshold at 228, code 230 calls apply(2), while 228 itself is printed as a
            // character. Without an `apply` the marker is still a blank.
            if (rule.apply) rule.apply(code - rule.threshold);
            // The blank keeps the marker's column, so text after it stays in line.
            display.print(" ");
        } else if (c == '>' && rule.greater_than_as_blank) {
            display.print(" ");
        } else {
            display.print(std::string_view(&c, 1));
        }
    }
}

}  // namespace frame
