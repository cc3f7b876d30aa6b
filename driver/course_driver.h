// The course driver: the program that runs a course script's steps in turn. Each time it is
// started (first, and again through `return_program` after every step) it shows the prompt
// that the last program asked for and starts the next step's program.
#pragma once

#include <cstddef>
#include <functional>

#include "driver/course_script.h"
#include "frame/lesson.h"

namespace driver {

class CourseDriver {
  public:
    explicit CourseDriver(const CourseScript& script, std::size_t first_step = 0)
        : script_(script), next_step_(first_step) {}

    // The body of the program "course_driver".
    void run(frame::Lesson& lesson);

    // Called before each step starts (progress saving, messages).
    void set_step_hook(std::function<void(std::size_t step, const frame::CourseState&)> hook) {
        step_hook_ = std::move(hook);
    }

    std::size_t steps_started() const { return next_step_; }
    bool finished() const { return finished_; }
    bool learner_quit() const { return learner_quit_; }

  private:
    void prepare_step(frame::Lesson& lesson, const Step& step);

    const CourseScript& script_;
    std::size_t next_step_;
    bool step_running_ = false;
    bool finished_ = false;
    bool learner_quit_ = false;
    std::function<void(std::size_t, const frame::CourseState&)> step_hook_;
};

// Shows `prompt_texts[wait code]` for the wait code in the low four bits of `next_step` on
// the row of `prompt_position`, ending at its column, and sets `prompt_text` and
// `prompt_position` to what was shown, so that the next program's start-up wait erases
// exactly that. With wait code 0 nothing is shown and `prompt_text` becomes empty.
void show_driver_prompt(frame::Lesson& lesson);

// The data part of a picture file (an image block) for the picture store.
frame::Picture picture_file_data(const std::vector<std::uint8_t>& file, const std::string& name);

}  // namespace driver
