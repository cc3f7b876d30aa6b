// The statement exercise's answer field with a learner who leaves it alone: the cursor blinks
// while the program waits for the first answer. Runs the exercise on any front end and measures
// what the waiting costs: the process's CPU time and how often the program waited.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/lesson.h"
#include "modules/statement_exercise/statement_exercise.h"
#include "platform/pc/host.h"
#include "platform/pc/machine.h"

namespace bench_support {

// CPU time of the whole process so far (every thread), in seconds.
inline double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct FieldCost {
    double cpu_percent = 0;       // the process's CPU at the field, as a share of one core
    double waits_per_second = 0;  // idle waits for keys the program made there
    double seconds = 0;           // how long the learner left the field alone
};

// A learner in front of a real front end: every call goes to the front end, and the learner
// types through the keyboard buffer. A key for the pause before the field, then nothing for
// `idle`, then the answer "A" and an empty line, which ends the exercise.
class FieldLearner final : public pc::Host {
  public:
    FieldLearner(pc::Host& front_end, std::chrono::milliseconds idle)
        : front_end_(front_end), idle_(idle) {}

    bool interactive() const override { return front_end_.interactive(); }
    void present(const pc::Display& display) override { front_end_.present(display); }
    void sleep_ms(double ms) override { front_end_.sleep_ms(ms); }
    void play_tone(double hz, double ms) override { front_end_.play_tone(hz, ms); }
    void bell() override { front_end_.bell(); }

    void collect_keys(pc::Keyboard& keyboard, int wait_ms) override {
        if (wait_ms <= 0) return front_end_.collect_keys(keyboard, wait_ms);
        switch (stage_) {
            case Stage::pause:
                keyboard.push(" ");
                stage_ = Stage::arriving;
                return;
            case Stage::arriving:  // the field's first wait
                start_ = Clock::now();
                cpu_start_ = process_cpu_seconds();
                stage_ = Stage::field;
                [[fallthrough]];
            case Stage::field:
                if (Clock::now() - start_ < idle_) {
                    ++waits_;
                    return front_end_.collect_keys(keyboard, wait_ms);
                }
                cost_.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
                cost_.cpu_percent = 100.0 * (process_cpu_seconds() - cpu_start_) / cost_.seconds;
                cost_.waits_per_second = waits_ / cost_.seconds;
                for (const char* key : {"a", "\r", "\r"}) keyboard.push(key);
                stage_ = Stage::answered;
                return;
            case Stage::answered:
                throw std::runtime_error(
                    "the statement exercise waited for a key after its answer was typed");
        }
    }

    const FieldCost& cost() const { return cost_; }
    bool answered() const { return stage_ == Stage::answered; }

  private:
    using Clock = std::chrono::steady_clock;
    enum class Stage { pause, arriving, field, answered };

    pc::Host& front_end_;
    std::chrono::milliseconds idle_;
    Stage stage_ = Stage::pause;
    Clock::time_point start_;
    double cpu_start_ = 0;
    double waits_ = 0;
    FieldCost cost_;
};

// Runs the exercise (a two-line question, no pictures) on `front_end` with a learner who leaves
// the answer field alone for `idle`.
inline FieldCost answer_field_cost(pc::Host& front_end, std::chrono::milliseconds idle) {
    FieldLearner learner(front_end, idle);
    pc::Machine machine(learner);
    machine.set_step_ms(0);
    machine.display.set_mode(pc::ScreenMode::graphics, true);
    std::vector<std::uint8_t> text;
    for (std::string record : {" What did the", "Icustomer say?"}) {
        record.resize(40, ' ');
        text.insert(text.end(), record.begin(), record.end());
    }
    machine.files.open(frame::kCourseTextFile, pc::RecordFile("QUESTION.DAT", text));
    frame::CourseState state;
    state.prompt_texts[1] = "Press a key";
    state.module_arg1 = "1";
    state.text_first_record = 1;
    state.text_last_record = 2;
    frame::Lesson lesson{state, machine, std::string(40, ' ')};
    modules::statement_exercise(lesson);
    if (!learner.answered() || state.work_text_4[1] != "A")
        throw std::runtime_error("the statement exercise did not take the answer typed");
    return learner.cost();
}

}  // namespace bench_support
