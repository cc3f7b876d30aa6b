/*
 * Turns a range of script records into blocks on the graphics screen: each record adds a line to
 * work_text_1, and its first character says whether a block ends there and of which kind. The
 * block functions here take the pending lines, settle where they go and print them with
 * print_block. One Scene carries the pending count, text position and erase limit from block to
 * block and through replays. It needs its layout before the scene is set up, and the script plays
 * again while reread is set.
 */
#include "modules/statement_exercise/statement_exercise.h"

#include <algorithm>
#include <array>
#include <optional>

#include "frame/keys.h"
#include "frame/screen.h"
#include "modules/statement_exercise/scene.h"
#include "platform/pc/errors.h"

namespace modules {
namespace {

using statement::Layout;
using statement::Scene;
using statement::Speaker;

void show_picture(Scene& scene, frame::PictureSlot& slot, const std::string& base_name, int x,
                  int y) {
    frame::load_picture(scene.lesson, slot,
                        scene.lesson.state.file_prefix + base_name + statement::kPictureExtension);
    frame::place_picture(scene.lesson, slot, x, y, pc::PlaceMode::overwrite);
}

// Clears the graphics screen and shows the speakers; with no picture named, the script plays
// over the scene that an earlier run left on the screen.
void set_up_scene(Scene& scene) {
    const frame::CourseState& s = scene.lesson.state;
    const bool first = !s.module_arg2.empty(), second = !s.module_arg3.empty();
    // Skipping the set-up leaves the earlier run's pictures standing; only the balloon area is
    // cleared.
    if (!first && !second) {
        statement::erase_balloon(scene);
        return;
    }
    frame::GraphicsScreenSetUp setup;
    setup.colour_signal = false;
    setup.background = 0;
    frame::set_up_graphics_screen(scene.lesson, setup);
    const Layout& l = scene.layout;
    if (first) show_picture(scene, scene.first_picture, s.module_arg2, l.first_x, l.first_y);
    if (second) show_picture(scene, scene.second_picture, s.module_arg3, l.second_x, l.second_y);
    if (first && second && s.module_arg1 == "1")
        scene.lesson.pc.display.graphics().line(1, 170, 319, 170, 1);
}

// Adds the text line of record `number` to the pending lines.
void collect_line(Scene& scene, int number) {
    frame::List& lines = scene.lesson.state.work_text_1;
    if (scene.pending + 1 >= static_cast<int>(lines.size()))
        throw pc::CourseDataError("the statement script collects more than " +
                                  std::to_string(lines.size() - 1) +
                                  " lines before a block ends (at record " +
                                  std::to_string(number) + "); end a block sooner");
    ++scene.pending;
    lines[static_cast<std::size_t>(scene.pending)] = statement::script_line(scene.lesson.record);
}

void statement_block(Scene& scene, int record) {
    const frame::CourseState& s = scene.lesson.state;
    const int lines = statement::take_block(scene);
    std::size_t widest = 0;
    for (int i = 1; i <= lines; ++i)
        widest = std::max(widest, s.work_text_1[static_cast<std::size_t>(i)].size());
    // Counted before the speaker is chosen, so the first statement of a play is number 1.
    ++scene.statement_count;
    // This must come before print_block, because it sets the text position inside the new balloon.
    statement::draw_balloon(scene, lines, static_cast<int>(widest),
                            statement::speaker_of(s.module_arg4, scene.statement_count));
    statement::print_block(scene, lines);
    statement::pause_after_block(scene, record);
}

void narration_block(Scene& scene, int record) {
    const int lines = statement::take_block(scene);
    scene.text_row = 3;
    scene.text_column = 6;
    statement::erase_balloon(scene);
    frame::set_graphics_text_colour(scene.lesson, 1);
    statement::print_block(scene, lines);
    // The colour outlasts the block, so it goes back to 3 for the blocks that follow.
    frame::set_graphics_text_colour(scene.lesson, 3);
    statement::pause_after_block(scene, record);
}

using statement::kMostHeadingLines;
// Once a title is shown, erasing spares the pixel rows above this y.
constexpr int kBelowTitleY = 17;

// A title line centred on the 39 columns from column 2.
std::string centred(const std::string& line) {
    // A line of 10 characters gets 19 - 5 = 14 blanks and so starts in screen column 16. From 38
    // characters on there are no blanks, and whatever exceeds 39 is cut off.
    const int blanks = std::max(0, 19 - static_cast<int>(line.size()) / 2);
    return (std::string(static_cast<std::size_t>(blanks), ' ') + line).substr(0, 39);
}

void title_block(Scene& scene) {
    frame::List& text = scene.lesson.state.work_text_1;
    // take_block ends the whole block, so lines beyond kMostHeadingLines are dropped and do not
    // run into the next block.
    const int lines = std::min(statement::take_block(scene), kMostHeadingLines);
    scene.text_row = 1;
    scene.text_column = 2;
    for (int i = 1; i <= lines; ++i)
        text[static_cast<std::size_t>(i)] = centred(text[static_cast<std::size_t>(i)]);
    // Erasing still uses the old limit, which starts at 0, so the title's own rows can be cleared
    // before it is printed. Raising the limit only afterwards keeps later erasing off the title.
    statement::erase_balloon(scene);
    statement::print_block(scene, lines);
    scene.erase_limit = kBelowTitleY;
}

void caption_block(Scene& scene) {
    const int lines = std::min(statement::take_block(scene), kMostHeadingLines);
    scene.text_row = 23;
    scene.text_column = 2;
    // Clears the caption rows before printing, since a shorter caption would leave parts of the
    // last one. The box also removes the line that set_up_scene may have drawn at y 170.
    scene.lesson.pc.display.graphics().filled_box(1, 169, 319, 199, 0);
    statement::print_block(scene, lines);
}

// One play of the script: every record from text_first_record to text_last_record, each
// block shown when the record that ends it is reached.
void play_script(Scene& scene) {
    frame::Lesson& lesson = scene.lesson;
    // Starting from 0 again gives each statement the same number in a replay, and speaker_of
    // chooses by that number.
    scene.statement_count = 0;
    // Both bounds are read once, so a block that changes the course state cannot move the end of
    // the loop.
    const long first = frame::round_whole(lesson.state.text_first_record);
    const long last = frame::round_whole(lesson.state.text_last_record);
    for (int record = static_cast<int>(first); record <= last; ++record) {
        lesson.read_record(record);
        // Collected before the switch, so the record that ends a block also supplies its last
        // line: two plain records and then a '>' record make a balloon of three lines.
        collect_line(scene, record);
        switch (lesson.record[0]) {
            case '>':
                statement_block(scene, record);
                break;
            case '<':
                narration_block(scene, record);
                break;
            case 'T':
                title_block(scene);
                break;
            case 'B':
                caption_block(scene);
                break;
            case 'I':
                statement::answer_block(scene, record);
                break;
            default:
                break;  // the line waits for the record that ends its block
        }
    }
}

}  // namespace

void statement_exercise(frame::Lesson& lesson) {
    frame::CourseState& s = lesson.state;
    frame::start_up_wait(lesson);
    if (!lesson.quit_requested()) {
        Scene scene(lesson);
        scene.reread = s.false_value;
        scene.answer_entry = s.false_value;
        scene.erase_limit = 0;
        if (const std::optional<Layout> layout = statement::layout_for(s)) {
            scene.layout = *layout;
            // Layout and tail position must be set before set_up_scene, which places pictures by
            // the layout and may erase before this run has drawn a balloon.
            scene.tail_tip_x = layout->left_tail_tip_x;
            set_up_scene(scene);
            play_script(scene);
            while (frame::is_set(scene.reread)) {
                // Cleared before the replay, so one request gives one more play and a request made
                // during it counts anew. The pictures are not loaded again.
                scene.reread = s.false_value;
                play_script(scene);
            }
        }
        s.next_step = s.handback_code;
        s.prompt_position = "2539";
    }
    // Reached on every path, including a quit or a missing layout.
    lesson.start_return_program();
}

}  // namespace modules
