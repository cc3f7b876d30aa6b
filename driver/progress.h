// Learner progress: the course state and the step reached, saved after every step so that a
// learner can stop and go on later, and nothing written before the last step is lost.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/course_state.h"

namespace driver {

struct Progress {
    std::string course;     // the course script's absolute path
    std::size_t step = 0;   // the step to run next (0-based)
    bool finished = false;  // every step has run
    std::string open_text;  // the course text file open as file 1 (DOS name)
    frame::CourseState state;
    // The screen the step starts on, as pc::save_display gives it (empty: none saved, as in
    // files of the first format; the step then starts on a blank screen).
    std::vector<std::uint8_t> screen;
};

// How a progress file names its course: the course script's absolute path.
std::string progress_course_id(const std::filesystem::path& course_script);

// The default progress file of a course: $XDG_STATE_HOME/course/<course>/progress.toml
// (~/.local/state/... when the variable is not set).
std::filesystem::path default_progress_file(const std::filesystem::path& course_script);

// Writes the progress atomically: a temporary file (FILE.new-PID) is written and flushed, the
// previous save is kept as FILE.bak, the new file is put into place and the directory flushed.
// A save that fails removes its temporary file and says why (pc::CourseDataError).
void save_progress(const std::filesystem::path& file, const Progress& progress);

// The saves of one run, one after another, each as save_progress makes it, at a lower cost:
// the text of the file is made again only for the values that changed since the last save
// (the screen in parts, of which only those that changed are packed again), the files stay
// open between saves, and the storage of the save that drops out of the backup is written over for
// the next save instead of a new file being made and an old one freed. The file that holds it
// between saves (FILE.new-PID, the oldest save) is removed when the saver goes away.
class ProgressSaver {
  public:
    explicit ProgressSaver(std::filesystem::path file);
    ~ProgressSaver();
    ProgressSaver(const ProgressSaver&) = delete;
    ProgressSaver& operator=(const ProgressSaver&) = delete;

    void save(const Progress& progress);
    const std::filesystem::path& file() const { return file_; }

  private:
    struct Kept;

    std::filesystem::path file_;
    std::string spare_;  // FILE.new-PID
    bool directory_made_ = false;
    int directory_fd_ = -1;  // the file's directory: names are taken in it, flushed after saves
    std::unique_ptr<Kept> kept_;
};

// Removes the temporary files of saves to FILE that were cut short (FILE.new-PID whose process
// is gone); those of a run still going are left alone.
void remove_stale_temporaries(const std::filesystem::path& file);

// What a saved progress must fit besides its own form: the steps and files of its course.
struct CourseOutline {
    std::size_t steps = 0;
    // True when the course disk has this course text file (DOS name).
    std::function<bool(const std::string&)> has_text;
};

// Reads saved progress; nothing when there is no file. A damaged file, one of another course
// or of another format, or (given the course's outline) one whose step or open course text
// file the course does not have, is a pc::CourseDataError that says what to do; the file is
// left as it is. A progress location that is not a file (a directory, device or pipe) is one
// too, saying so.
std::optional<Progress> load_progress(const std::filesystem::path& file,
                                      const std::filesystem::path& course_script,
                                      const std::optional<CourseOutline>& outline = std::nullopt);

// True when FILE names something that is not a plain file (load_progress refuses it, and
// nothing may be moved aside or written over there).
bool is_not_a_file(const std::filesystem::path& file);

// Puts a progress file that cannot be used aside (FILE.damaged-N) and returns that name.
std::filesystem::path set_aside(const std::filesystem::path& file);

}  // namespace driver
