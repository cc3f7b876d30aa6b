/*
 * Moves a course on by one step per call of `run`, with `next_step_` and the quit flag in the
 * course state carrying the position and the learner's answer from one call to the next.
 * `set_up_step` fixes the order in which a step changes the state and leaves file access to the
 * `StepWorld` it is given. Errors in reading files are not caught in `run`, so they end the call
 * before the step's program is started.
 */
#include "driver/course_driver.h"

#include <algorithm>
#include <cstdio>

#include "frame/keys.h"
#include "frame/pictures.h"
#include "platform/pc/errors.h"

namespace driver {

frame::Picture picture_file_data(const std::vector<std::uint8_t>& file, const std::string& name) {
    const auto data = frame::memory_image_data(file, name);
    return frame::Picture(data.begin(), data.end());
}

void show_driver_prompt(frame::Lesson& lesson) {
    frame::CourseState& s = lesson.state;
    const int code = frame::wait_code_of(s.next_step);
    if (code == 0) {
        s.prompt_text.clear();
        return;
    }
    const std::string& text = s.prompt_texts[code];
    const int row =
        static_cast<int>(frame::round_whole(frame::numeric_value(s.prompt_position.substr(0, 2))));
    // The position is row then column, two digits each; without a column part the end column comes
    // from an empty string.
    const int end_column = static_cast<int>(frame::round_whole(
        frame::numeric_value(s.prompt_position.size() > 2 ? s.prompt_position.substr(2, 2) : "")));
    // A text of 5 characters ending at column 40 starts at 40 - 5 + 1 = 36; one too long for its
    // end column starts at 1 and runs past it.
    const int start_column = std::max(1, end_column - static_cast<int>(text.size()) + 1);
    lesson.pc.display.locate(row, start_column);
    lesson.pc.display.print(text);
    // Clamping keeps both numbers at two digits, so row 24 and column 36 give "2436", which splits
    // at the same places when read again.
    char position[16];
    std::snprintf(position, sizeof position, "%02d%02d", std::clamp(row, 0, 99),
                  std::clamp(start_column, 0, 99));
    s.prompt_text = text;
    s.prompt_position = position;
}

void set_up_step(const Step& step, frame::CourseState& state, StepWorld& world) {
    // The file comes first because a `StepWorld` may check the record range against the open file.
    if (step.text) world.open_text(*step.text);
    const std::array<std::string, 4> args = step.args.value_or(std::array<std::string, 4>{});
    state.module_arg1 = args[0];
    state.module_arg2 = args[1];
    state.module_arg3 = args[2];
    state.module_arg4 = args[3];
    if (const auto range = world.records(step)) {
        state.text_first_record = static_cast<frame::Number>(range->first);
        state.text_last_record = static_cast<frame::Number>(range->second);
    }
    world.apply_values(step.state, state);
    // Cleared after the values, so a quit flag found set on the next call of `run` was set after
    // this point.
    state.quit_flag = state.false_value;
}

void apply_state_values_from(const pc::Disk& disk, const StateValues& values,
                             frame::CourseState& state) {
    apply_state_values(values, state, [&](const std::string& file, const std::string& where) {
        try {
            return picture_file_data(disk.read_all(file), file);
        } catch (const pc::CourseDataError& error) {
            // Puts the place in the script before the message, as the disk only knows the file.
            throw pc::CourseDataError(where + ": " + error.what());
        }
    });
}

namespace {

// A step of a run: files open on the machine; labels were turned into records before the run.
class RunStep : public StepWorld {
  public:
    explicit RunStep(frame::Lesson& lesson) : lesson_(lesson) {}
    void open_text(const std::string& name) override { lesson_.open_course_text(name); }
    std::optional<std::pair<int, int>> records(const Step& step) override { return step.records; }
    void apply_values(const StateValues& values, frame::CourseState& state) override {
        apply_state_values_from(lesson_.pc.disk, values, state);
    }

  private:
    frame::Lesson& lesson_;
};

}  // namespace

void CourseDriver::run(frame::Lesson& lesson) {
    // Before the first step has started, a quit flag already set in the state does not end the
    // course.
    if (step_running_ && lesson.quit_requested()) {
        learner_quit_ = true;  // the learner pressed Q at a prompt: the course ends here
        return;
    }
    if (next_step_ >= script_.steps.size()) {
        finished_ = true;
        // Keep the last screen up until the learner has answered the prompt it asked for.
        if (frame::wait_code_of(lesson.state.next_step) != 0) {
            show_driver_prompt(lesson);
            lesson.pc.wait_key();
        }
        return;
    }
    const Step& step = script_.steps[next_step_];
    // The hook sees the state as the previous step left it, and `steps_started` does not count
    // this step yet.
    if (step_hook_) step_hook_(next_step_, lesson.state);
    ++next_step_;
    RunStep world(lesson);
    set_up_step(step, lesson.state, world);
    show_driver_prompt(lesson);
    step_running_ = true;
    lesson.pc.start_program(step.program);
}

}  // namespace driver
