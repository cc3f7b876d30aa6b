// What a running lesson program works with: the course state, the emulated PC (screen,
// keys, speaker, disk, the open course text file) and the 40-character record buffer.
#pragma once

#include <string>

#include "frame/course_state.h"
#include "platform/pc/machine.h"

namespace frame {

// The course text file is always open as this file number.
constexpr int kCourseTextFile = 1;

struct Lesson {
    CourseState& state;
    pc::Machine& pc;
    std::string record;  // the record buffer bound to the course text file
    std::string course_title =
        {};  // the course's title (code page 437), a setting of the course script

    // Reads record n of the course text file into `record`.
    void read_record(int n) { record = pc.files.get(kCourseTextFile).record(n); }
    // Closes file 1 and opens `name` (put after `file_prefix`) in its place.
    void open_course_text(const std::string& name);
    // True when the learner has asked to quit at the start-up wait.
    bool quit_requested() const { return is_set(state.quit_flag); }
    // Ends the program: starts the one named in `return_program`.
    void start_return_program() { pc.start_program(state.return_program); }
};

}  // namespace frame
