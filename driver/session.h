// One run of a course: the machine, the front end, the programs and the course driver put
// together from a course script and the command-line options.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "driver/hosts.h"
#include "driver/progress.h"
#include "frame/programs.h"
#include "platform/pc/printer.h"

namespace driver {

// What a front end that runs courses itself (the web server) puts in place of the command
// line's choices. Each one left empty keeps the usual behaviour.
struct RunServices {
    // Shows the course instead of the --frontend choice. The caller owns the host and the
    // process's signals: the run installs no signal handlers of its own.
    pc::Host* host = nullptr;
    // Keep the learner's progress instead of the progress file (load: nothing when none; the
    // outline is what the saved progress must fit).
    std::function<std::optional<Progress>(const CourseOutline&)> load_progress;
    std::function<void(const Progress&)> save_progress;
    // Makes the printer's sink instead of --printer; given the course's title.
    std::function<std::unique_ptr<pc::PrinterSink>(const std::string& course_title)> printer;
    // The name the progress is saved under (empty: the course script's absolute path).
    std::string course_id;
};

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
    RunServices services;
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
