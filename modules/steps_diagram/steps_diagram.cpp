#include "modules/steps_diagram/steps_diagram.h"

#include <array>
#include <string>
#include <string_view>

#include "frame/keys.h"
#include "frame/screen.h"
#include "modules/steps_diagram/description.h"
#include "platform/pc/drawing_string.h"

namespace modules {
namespace {

constexpr int kLineColour = 3;
constexpr long kStepTextPause = 200;
constexpr long kPathPause = 1000;

// Arrowheads with the pen at the tip; both leave the pen there.
const pc::DrawingStringNames kArrows = {{"RARROW$", "H6 BD12 E6"}, {"LARROW$", "E6 BD12 H6"}};

struct StepsDiagram {
    std::array<int, 3> label_colours{};  // the colours of the labels of steps 1, 2 and 3
};

int whole(frame::Number value) { return static_cast<int>(frame::round_whole(value)); }
int colour(frame::Number value) { return whole(value); }

// The label of the step under discussion stands out in colour 1; another step gives no
// visible labels at all (colour 0 on the black background).
std::array<int, 3> label_colours_for(const std::string& step) {
    if (step == "1") return {1, 3, 3};
    if (step == "2") return {3, 1, 3};
    if (step == "3") return {3, 3, 1};
    return {0, 0, 0};
}

pc::GraphicsScreen& screen(frame::Lesson& lesson) { return lesson.pc.display.graphics(); }

void draw(frame::Lesson& lesson, std::string_view commands) {
    pc::draw_string(screen(lesson), commands, kArrows);
}

void print_at(frame::Lesson& lesson, int row, int column, std::string_view text) {
    lesson.pc.display.locate(row, column);
    lesson.pc.display.print(text);
}

// A fill of colour 3 bounded by colour 3, seeded at an offset from the pen.
void fill_from_pen(frame::Lesson& lesson, int dx, int dy) {
    pc::GraphicsScreen& g = screen(lesson);
    g.flood_fill(g.pen_x() + dx, g.pen_y() + dy, kLineColour, kLineColour);
}

// A filled rectangle whose first corner lies at an offset from the pen and whose second
// corner lies at an offset from the first.
void box_from_pen(frame::Lesson& lesson, int dx, int dy, int width_dx, int height_dy, int colour) {
    pc::GraphicsScreen& g = screen(lesson);
    const int x = g.pen_x() + dx, y = g.pen_y() + dy;
    g.filled_box(x, y, x + width_dx, y + height_dy, colour);
}

// Each record without its first two characters, running on from row 2, column 4.
void show_course_text(frame::Lesson& lesson) {
    const frame::CourseState& s = lesson.state;
    lesson.pc.display.locate(steps::kTextRow, steps::kTextColumn);
    for (int n = whole(s.text_first_record); n <= whole(s.text_last_record); ++n) {
        lesson.read_record(n);
        lesson.pc.display.print(std::string_view(lesson.record).substr(steps::kSkippedCharacters));
    }
}

void draw_blocks(frame::Lesson& lesson) {
    const frame::CourseState& s = lesson.state;
    pc::GraphicsScreen& g = screen(lesson);
    g.filled_box(32, 182, 182, 142, colour(s.colour_02));
    g.filled_box(86, 141, 236, 101, colour(s.colour_01));
    g.filled_box(140, 100, 290, 60, colour(s.colour_02));
}

// The tops of the three steps, each a parallelogram filled in colour 3, and the back of the
// top one.
void draw_treads(frame::Lesson& lesson) {
    draw(lesson, "BM 33,141");
    for (int step = 1; step <= 3; ++step) {
        draw(lesson, "C3 E+12 R+40 D+12 L+50");
        fill_from_pen(lesson, 32, -11);
        if (step < 3) {
            draw(lesson, "B D+5 B L+20");
            draw(lesson, "B U+35 B R+40");
        }
    }
    draw(lesson, "B D+5 R+20");
    box_from_pen(lesson, -3, 6, 97, -12, colour(lesson.state.colour_03));
}

// The right-hand faces of the three steps, filled in colour 3, and the top face's corner.
void draw_side_faces(frame::Lesson& lesson) {
    draw(lesson, "BM 183,182");
    for (int step = 1; step <= 3; ++step) {
        draw(lesson, "C3 E10 U30 L10 D40");
        fill_from_pen(lesson, 5, -28);
        if (step < 3) draw(lesson, "B U13 B R48");
    }
    box_from_pen(lesson, 5, -12, -10, -13, colour(lesson.state.colour_03));
}

// Each step's text on a cleared patch of its block, the first two followed by a pause.
void show_step_texts(frame::Lesson& lesson) {
    const frame::CourseState& s = lesson.state;
    pc::GraphicsScreen& g = screen(lesson);
    g.filled_box(45, 178, 170, 146, 0);
    frame::set_graphics_text_colour(lesson, colour(s.graphics_text_colour_1));
    print_at(lesson, 20, 8, "Introduce");
    print_at(lesson, 21, 8, "Yourself and");
    print_at(lesson, 22, 8, "Your Company");
    frame::count_pause(lesson, kStepTextPause);
    g.filled_box(98, 137, 222, 105, 0);
    frame::set_graphics_text_colour(lesson, colour(s.graphics_text_colour_2));
    print_at(lesson, 15, 14, "Ask");
    print_at(lesson, 16, 14, "Conversational");
    print_at(lesson, 17, 14, "Questions");
    frame::count_pause(lesson, kStepTextPause);
    g.filled_box(154, 96, 275, 64, 0);
    frame::set_graphics_text_colour(lesson, colour(s.graphics_text_colour_1));
    print_at(lesson, 10, 21, "Ask a General");
    print_at(lesson, 11, 21, "Topic Question");
}

void show_step_labels(frame::Lesson& lesson, const StepsDiagram& m) {
    struct Label {
        int row, column;
        const char* number;
    };
    constexpr std::array<Label, 3> labels = {{{21, 1, "1ST"}, {14, 7, "2ND"}, {9, 14, "3RD"}}};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        frame::set_graphics_text_colour(lesson, m.label_colours[i]);
        print_at(lesson, labels[i].row + 1, labels[i].column, "STEP");
        print_at(lesson, labels[i].row, labels[i].column, labels[i].number);
    }
}

void staircase(frame::Lesson& lesson, const StepsDiagram& m) {
    frame::CourseState& s = lesson.state;
    frame::set_up_graphics_screen(lesson, {.colour_signal = false, .background = 0, .palette = 0});
    show_course_text(lesson);
    draw_blocks(lesson);
    draw_treads(lesson);
    draw_side_faces(lesson);
    show_step_texts(lesson);
    show_step_labels(lesson, m);
    frame::set_graphics_text_colour(lesson, colour(s.graphics_text_colour_3));
    s.next_step = s.handback_code;
    s.prompt_position = "2539";
}

// A "Good" box right of the third step with arrows into it and back to the first step, shown
// for a moment and then blanked out together with whatever lies under it.
void good_result_path(frame::Lesson& lesson) {
    pc::GraphicsScreen& g = screen(lesson);
    g.box(277, 113, 313, 101, kLineColour);
    frame::set_graphics_text_colour(lesson, colour(lesson.state.graphics_text_colour_2));
    print_at(lesson, 14, 36, "Good");
    g.line(260, 106, 274, 106, kLineColour);
    draw(lesson, "XRARROW$;");
    g.line(294, 114, 294, 169, kLineColour);
    g.line(294, 169, 181, 169, kLineColour);
    draw(lesson, "XLARROW$;");
    frame::count_pause(lesson, kPathPause);
    g.filled_box(180, 159, 324, 176, 0);
    g.filled_box(324, 176, 260, 88, 0);
    g.filled_box(0, 8, 319, 24, 0);
}

// A "Poor" box left of the second step with arrows from it into the third, and a "Change
// plans" box below the third step with an arrow back to the first; then the key message.
void poor_result_path(frame::Lesson& lesson) {
    frame::CourseState& s = lesson.state;
    pc::GraphicsScreen& g = screen(lesson);
    g.line(111, 100, 66, 100, kLineColour);
    draw(lesson, "XLARROW$;");
    g.box(30, 93, 64, 105, kLineColour);
    frame::set_graphics_text_colour(lesson, colour(s.graphics_text_colour_2));
    print_at(lesson, 13, 5, "Poor");
    g.line(47, 93, 47, 66, kLineColour);
    g.line(47, 66, 149, 66, kLineColour);
    draw(lesson, "XRARROW$;");
    frame::count_pause(lesson, kPathPause);
    g.line(282, 87, 282, 155, kLineColour);
    draw(lesson, "E6 BL12 F6");
    g.box(205, 157, 313, 178, kLineColour);
    print_at(lesson, 21, 27, "Change plans,");
    print_at(lesson, 22, 27, "behavior,etc.");
    draw(lesson, "BL108 BU10 L24 XLARROW$;");
    frame::set_graphics_text_colour(lesson, colour(s.graphics_text_colour_3));
    print_at(lesson, 25, 1, s.key_message);
    lesson.pc.discard_keys();
    s.wait_code = -1;
}

}  // namespace

void steps_diagram(frame::Lesson& lesson) {
    StepsDiagram m;
    m.label_colours = label_colours_for(lesson.state.module_arg2);
    frame::start_up_wait(lesson);
    if (!lesson.quit_requested()) {
        const std::string& variant = lesson.state.module_arg1;
        const char letter = variant.empty() ? '\0' : variant[0];
        if (letter == steps::kStaircase) staircase(lesson, m);
        if (letter == steps::kGoodPath) good_result_path(lesson);
        if (letter == steps::kPoorPath) poor_result_path(lesson);
    }
    lesson.start_return_program();
}

}  // namespace modules
