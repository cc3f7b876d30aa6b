// The course driver: the program that runs a course script's steps in turn. Each time it is
// started (first, and again through `return_program` after every step) it shows the prompt
// that the last program asked for and starts the next step's program.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "driver/course_script.h"
#include "frame/lesson.h"
#include "platform/pc/disk.h"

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
    const CourseScript& script_;
    std::size_t next_step_;
    bool step_running_ = false;
    bool finished_ = false;
    bool learner_quit_ = false;
    std::function<void(std::size_t, const frame::CourseState&)> step_hook_;
};

// What setting up a step does with the world around the course state: a run opens the files
// on its machine and stops at the first error, `course check` reads them and notes every
// problem.
class StepWorld {
  public:
    virtual ~StepWorld() = default;
    // Opens the step's course text file (put after `file_prefix`) as the course text file.
    virtual void open_text(const std::string& name) = 0;
    // The step's record range: its `records`, or the records that its `label` names.
    virtual std::optional<std::pair<int, int>> records(const Step& step) = 0;
    // Sets the step's state values.
    virtual void apply_values(const StateValues& values, frame::CourseState& state) = 0;
};

// Sets up the course state for a step as the course driver does before it starts the step's
// program: the step's course text file, its arguments (all four: one not given is empty), its
// record range (kept from the step before when it gives none), its state values, and the
// quit flag cleared.
void set_up_step(const Step& step, frame::CourseState& state, StepWorld& world);

// Sets course-script values in the course state, picture files read from the course disk; a
// picture that cannot be read is a pc::CourseDataError naming where the value was given.
void apply_state_values_from(const pc::Disk& disk, const StateValues& values,
                             frame::CourseState& state);

// Shows `prompt_texts[wait code]` for the wait code in the low four bits of `next_step` on
// the row of `prompt_position`, ending at its column, and sets `prompt_text` and
// `prompt_position` to what was shown, so that the next program's start-up wait erases
// exactly that. With wait code 0 nothing is shown and `prompt_text` becomes empty.
void show_driver_prompt(frame::Lesson& lesson);

// The data part of a picture file (an image block) for the picture store.
frame::Picture picture_file_data(const std::vector<std::uint8_t>& file, const std::string& name);

}  // namespace driver
