// Screen set-ups in the course colours, frame lines, the graphics text colour, and printing
// course text that carries colour markers.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "frame/lesson.h"

namespace frame {

// A display without the course's colour scheme: either monitor flag set.
bool plain_monitor(const CourseState& state);
// `colour` on a colour display, 0 on a plain one (the background rule of the set-ups).
int scheme_colour(const CourseState& state, Number colour);

struct TextScreenSetUp {
    int columns = 80;
    std::optional<bool> colour_signal;  // unchanged when not given
    bool page_zero = false;             // make page 0 both the drawing and the shown page
    int foreground = 15;
    int background = 0;
    std::optional<int> border;  // unchanged when not given
};
// Switches to the text screen, sets the colours and clears the screen.
void set_up_text_screen(Lesson& lesson, const TextScreenSetUp& setup);

struct GraphicsScreenSetUp {
    std::optional<bool> colour_signal;  // unchanged when not given
    int background = 0;
    std::optional<int> palette;  // unchanged when not given
};
// Switches to the 320x200 four-colour screen, sets background and palette, clears it.
void set_up_graphics_screen(Lesson& lesson, const GraphicsScreenSetUp& setup);
// The standard form: colour signal unchanged, background colour_17 (0 on a plain monitor).
void set_up_standard_graphics_screen(Lesson& lesson);

// Two lines along the top and two along the left edge, two pixels apart, top offset `top`.
void draw_frame_lines(Lesson& lesson, int top, int colour);

// Writes the colour (1-3) to the place that `text_colour_address` names.
void set_graphics_text_colour(Lesson& lesson, int colour);

// How a program prints course text with colour markers: a character above `threshold` is
// printed as a blank after `apply(code - threshold)` has changed the colour.
struct MarkerRule {
    int threshold = 228;
    bool greater_than_as_blank = false;  // ">" is printed as a blank too
    std::function<void(int)> apply;
};
// Prints `text` at the cursor, character by character, honouring the markers.
void print_with_markers(Lesson& lesson, std::string_view text, const MarkerRule& rule);

}  // namespace frame
