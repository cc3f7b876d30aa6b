// One run of a course: the machine, the front end, the programs and the course driver put
// together from a course script and the command-line options.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "driver/hosts.h"
#include "frame/programs.h"

namespace driver {

struct RunOptions {
    std::filesystem::path script;
    std::string frontend = "auto";
    std::optional<std::filesystem::path> keys;
    std::optional<double> pace_ms;
    bool fresh = false;  // ignore saved progress and start the course again
    std::optional<std::filesystem::path>
        progress;               // the progress file; default: see default_progress_file
    bool keep_progress = true;  // false: no progress is read or saved (to measure a run without)
    std::optional<std::filesystem::path> snapshot_dir;
    std::optional<std::filesystem::path> state_out;
    std::optional<std::string>
        printer;  // a printer sink ("pdf:report.pdf"); default: PDFs in the printout directory
    std::optional<std::string> paper;  // "a4" or "letter" for PDF printouts; default: the system's
    std::string learner;               // the learner's name on PDF printouts; empty: not named
    HostOptions host;
    // Show the course's own screens and notices (welcome back, printout ready, the closing
    // screen) in a run that gets none by default: headless, or driven by a key script.
    bool notices = false;
};

// Every program a course can start: the lesson programs and "course_driver" (whose body the
// session supplies for its run).
frame::ProgramRegistry lesson_programs();

// Runs the course; returns the exit status (0 done or quit by the learner, 1 a course or
// data error, reported on `err` with what to do). Says on `out` where it wrote what.
int run_course(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace driver
