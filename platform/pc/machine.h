// The emulated PC that the lesson programs run on: display, keyboard, speaker, clock, disk,
// open files, printer and program start, with a front end (the host) that shows it to the learner.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/disk.h"
#include "platform/pc/display.h"
#include "platform/pc/host.h"
#include "platform/pc/key_script.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/printer.h"

namespace pc {

// A tone the speaker sounded, with the time it started (in clock milliseconds).
struct SoundEvent {
    double hz = 0;
    double duration_ms = 0;
    double start_ms = 0;
    bool operator==(const SoundEvent&) const = default;
};

class Machine {
  public:
    // A printer that takes no bytes asks the machine, while it waits, whether the run is being
    // stopped (an ending signal, the window closed), so a stop never waits for the printer.
    explicit Machine(Host& host) : host_(&host) {
        printer.set_stop_check([this] { end_run_if_stopped(); });
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Display display;
    Keyboard keyboard;
    Disk disk;
    FileTable files;
    Printer printer;  // the line printer on the first parallel port

    // Keys of a scripted learner. A script key arrives only when a program polls an empty
    // keyboard buffer, so discarding waiting keys never eats the script.
    void set_key_script(KeyScript script) { script_ = std::move(script); }
    const KeyScript& key_script() const { return script_; }

    // Keyboard: a poll that returns at once; discarding every key that waits.
    std::optional<Key> poll_key();
    void discard_keys();
    // Polls until a key comes, idle in the front end. With no key left in the script and no
    // learner to type one, throws KeysExhausted naming the program and showing the screen.
    Key wait_key();

    // Clock: one counting step lasts `step_ms` (default 1 ms; 0 makes pauses instant).
    void set_step_ms(double ms) { step_ms_ = ms; }
    double step_ms() const { return step_ms_; }
    void count_pause(long steps);
    void pause_ms(double ms);
    // Milliseconds of course time so far: pauses and tones, virtual or real.
    double clock_ms() const { return clock_ms_; }

    // Speaker. A tone blocks for its length; the beep is 800 Hz for a quarter second.
    void tone(double hz, double duration_ms);
    void beep();
    const std::vector<SoundEvent>& sounds() const { return sounds_; }

    // Program start: records the program to run next; the runner starts it.
    void start_program(std::string name) { next_program_ = std::move(name); }
    std::optional<std::string> take_next_program();
    void set_current_program(std::string name) { current_program_ = std::move(name); }
    const std::string& current_program() const { return current_program_; }

    // Problems a program has handled itself, showing the learner only a short message or
    // nothing: their details, kept in order for whoever runs the course (the course command
    // shows them when the run ends), each once and at most the first 100. The context, when
    // set, is put before each text (the step and program).
    void note_problem(const std::string& text);
    const std::vector<std::string>& problems() const { return problems_; }
    void set_problem_context(std::function<std::string()> context) {
        problem_context_ = std::move(context);
    }

    // Called at every key wait (after the screen is final for that wait): snapshots.
    void set_key_wait_hook(std::function<void(const Machine&)> hook) {
        key_wait_hook_ = std::move(hook);
    }
    // Shows the display now (front ends redraw what changed).
    void present() { host_->present(display); }

    Host& host() { return *host_; }

  private:
    // Throws pc::SessionEnded when an ending signal came or the front end was closed.
    void end_run_if_stopped();

    Host* host_;
    KeyScript script_;
    double step_ms_ = 1.0;
    double clock_ms_ = 0;
    std::vector<SoundEvent> sounds_;
    std::optional<std::string> next_program_;
    std::string current_program_;
    std::function<void(const Machine&)> key_wait_hook_;
    std::vector<std::string> problems_;
    std::function<std::string()> problem_context_;
};

}  // namespace pc
