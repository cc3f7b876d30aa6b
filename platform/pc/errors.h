// Errors of the emulated PC that end a course run with a message for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace pc {

// Bad or missing course data: a file, record, picture or script that the course needs.
// The message names the thing and says what to do.
struct CourseDataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A scripted learner ran out of keys while a program waited for one.
struct KeysExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The person at the front end asked the run to end: Ctrl-C, SIGTERM or SIGHUP. The run
// stops at once and the program exits with status 128 + `signal_number`. A `signal_number`
// of 0 is the learner closing the course window: a quit that ends the run normally (status 0).
struct SessionEnded : std::runtime_error {
    SessionEnded(int signal, const std::string& message)
        : std::runtime_error(message), signal_number(signal) {}
    int signal_number;
};

}  // namespace pc
