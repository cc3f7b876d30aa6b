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

// The run ends for a reason that is no program's error: the learner or the system stopped it,
// or the scripted learner has no keys left. It is deliberately not a std::exception, so that a
// program that catches std::exception to report its own errors (as the sales call report
// does) can never take it for one and go on; it always reaches the run itself.
class RunEnding {
  public:
    explicit RunEnding(std::string message) : message_(std::move(message)) {}
    virtual ~RunEnding() = default;
    const char* what() const noexcept { return message_.c_str(); }

  private:
    std::string message_;
};

// A scripted learner ran out of keys while a program waited for one.
struct KeysExhausted : RunEnding {
    using RunEnding::RunEnding;
};

// The person at the front end asked the run to end: Ctrl-C, SIGTERM or SIGHUP. The run
// stops at once and the program exits with status 128 + `signal_number`. A `signal_number`
// of 0 is the learner closing the course window: a quit that ends the run normally (status 0).
struct SessionEnded : RunEnding {
    SessionEnded(int signal, const std::string& message)
        : RunEnding(message), signal_number(signal) {}
    int signal_number;
};

}  // namespace pc
