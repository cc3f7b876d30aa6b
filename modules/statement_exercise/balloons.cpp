#include <algorithm>

#include "frame/keys.h"
#include "modules/statement_exercise/scene.h"
#include "platform/pc/errors.h"
#include "platform/pc/notes.h"

namespace modules::statement {
namespace {

// The tone that opens each speaker's balloon: a quarter note of E (note 5) for the left
// speaker, of D (note 15) for the right one.
constexpr const char* kLeftSpeakerNote = "l4n5";
constexpr const char* kRightSpeakerNote = "l4n15";

// Half the width of a tail where it meets the balloon's bottom line.
constexpr int kTailHalfWidth = 20;
// Until the first balloon of a run is drawn, erasing assumes one centred here.
constexpr int kFirstEraseCentreX = 150;

// Division rounded down, also for a balloon that reaches above the top of the screen.
int floor_div(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// The text cell (row or column, from 1) that holds pixel coordinate `pixel`.
int cell_of(int pixel) { return floor_div(pixel, 8) + 1; }

void draw_tail(Scene& scene, int colour) {
    pc::GraphicsScreen& g = scene.lesson.pc.display.graphics();
    const int bottom = scene.layout.balloon_bottom_y;
    const int centre = scene.balloon_centre_x;
    g.line(centre + kTailHalfWidth, bottom, scene.tail_tip_x, scene.layout.tail_tip_y, colour);
    g.line(scene.tail_tip_x, scene.layout.tail_tip_y, centre - kTailHalfWidth, bottom, colour);
}

const std::string& pause_prompt(const frame::CourseState& s) {
    const long index = frame::round_whole(s.pause_code);
    if (index < 0 || index >= static_cast<long>(s.prompt_texts.size()))
        throw pc::CourseDataError("pause_code " + std::to_string(index) +
                                  " names no entry of prompt_texts; the course state must give the "
                                  "continue prompt at that index");
    return s.prompt_texts[static_cast<std::size_t>(index)];
}

// The customer statement member of the bottom-line pause: keys waiting are discarded, the
// prompt ends in column 38 on row 25, any key continues, and the bottom strip is cleared.
void bottom_line_pause(Scene& scene) {
    frame::PauseStyle style;
    style.right_edge = 38;
    style.discard = frame::PauseStyle::Discard::once_before_printing;
    style.erase = false;
    frame::bottom_line_pause(scene.lesson, pause_prompt(scene.lesson.state), style);
    scene.lesson.pc.display.graphics().filled_box(1, 188, 319, 199, 0);
}

}  // namespace

int take_block(Scene& scene) {
    const int lines = scene.pending;
    scene.pending = 0;
    return lines;
}

void erase_balloon(Scene& scene) {
    if (scene.balloon_centre_x == 0) scene.balloon_centre_x = kFirstEraseCentreX;
    // A balloon that reached higher than the limit is erased whole. Before the first balloon
    // of the run there is none, so a title shown first keeps its rows.
    if (scene.balloon_drawn) scene.erase_limit = std::min(scene.erase_limit, scene.balloon_top_y);
    draw_tail(scene, 0);
    scene.lesson.pc.display.graphics().filled_box(1, scene.erase_limit, 319,
                                                  scene.layout.balloon_bottom_y, 0);
}

void draw_balloon(Scene& scene, int lines, int widest, Speaker speaker) {
    erase_balloon(scene);
    const int inner_width = 8 * widest + 8;
    if (speaker == Speaker::left) {
        scene.balloon_left_x = kLeftSpeakerBalloonX;
        scene.balloon_right_x = kLeftSpeakerBalloonX + inner_width;
        scene.tail_tip_x = scene.layout.left_tail_tip_x;
        pc::play_notes(scene.lesson.pc, kLeftSpeakerNote);
    } else {
        scene.balloon_right_x = kRightSpeakerBalloonX;
        scene.balloon_left_x = kRightSpeakerBalloonX - inner_width;
        scene.tail_tip_x = scene.layout.right_tail_tip_x;
        pc::play_notes(scene.lesson.pc, kRightSpeakerNote);
    }
    const int bottom = scene.layout.balloon_bottom_y;
    scene.balloon_top_y = bottom - 8 * lines - 8;
    scene.balloon_drawn = true;

    pc::GraphicsScreen& g = scene.lesson.pc.display.graphics();
    g.box(scene.balloon_left_x, scene.balloon_top_y, scene.balloon_right_x, bottom, 1);
    scene.balloon_centre_x =
        floor_div(scene.balloon_right_x - scene.balloon_left_x, 2) + scene.balloon_left_x;
    draw_tail(scene, 1);
    // Opens the bottom line where the tail joins it.
    g.line(scene.balloon_centre_x - kTailHalfWidth, bottom, scene.balloon_centre_x + kTailHalfWidth,
           bottom, 0);

    scene.text_row = cell_of(scene.balloon_top_y) + 1;
    scene.text_column = cell_of(scene.balloon_left_x) + 1;
}

void print_at(frame::Lesson& lesson, int row, int column, std::string_view text) {
    lesson.pc.display.locate(row, column);
    lesson.pc.display.print(text);
}

void print_block(Scene& scene, int lines) {
    for (int i = 1; i <= lines; ++i) {
        print_at(scene.lesson, scene.text_row, scene.text_column,
                 scene.lesson.state.work_text_1[static_cast<std::size_t>(i)]);
        ++scene.text_row;
    }
}

void pause_after_block(Scene& scene, int record) {
    const bool ends_script = record == frame::round_whole(scene.lesson.state.text_last_record);
    if (ends_script && !frame::is_set(scene.answer_entry)) return;
    bottom_line_pause(scene);
}

}  // namespace modules::statement
