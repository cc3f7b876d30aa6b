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

}  // namespace pc
