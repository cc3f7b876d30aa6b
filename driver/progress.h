// Learner progress: the course state and the step reached, saved after every step so that a
// learner can stop and go on later, and nothing written before the last step is lost.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "frame/course_state.h"

namespace driver {

struct Progress {
    std::string course;     // the course script's absolute path
    std::size_t step = 0;   // the step to run next (0-based)
    bool finished = false;  // every step has run
    std::string open_text;  // the course text file open as file 1 (DOS name)
    frame::CourseState state;
};

// How a progress file names its course: the course script's absolute path.
std::string progress_course_id(const std::filesystem::path& course_script);

// The default progress file of a course: $XDG_STATE_HOME/course/<course>/progress.toml
// (~/.local/state/... when the variable is not set).
std::filesystem::path default_progress_file(const std::filesystem::path& course_script);

// Writes the progress atomically: a temporary file is written and flushed, the previous save
// is kept as FILE.bak, and the new file is renamed into place.
void save_progress(const std::filesystem::path& file, const Progress& progress);

// Reads saved progress; nothing when there is no file. A damaged file, one of another course
// or of another format is a pc::CourseDataError that says what to do; the file is left as it is.
std::optional<Progress> load_progress(const std::filesystem::path& file,
                                      const std::filesystem::path& course_script);

// Puts a progress file that cannot be used aside (FILE.damaged-N) and returns that name.
std::filesystem::path set_aside(const std::filesystem::path& file);

}  // namespace driver
