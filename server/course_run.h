// A learner's run of the course through the driver: the web host shows it, the database
// keeps the progress (every step in one transaction) and the printouts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "server/learner_session.h"
#include "server/storage.h"

namespace server {

struct CourseRunSettings {
    std::filesystem::path course;    // the course script
    std::optional<double> pace_ms;   // length of one counting step
    std::filesystem::path work_dir;  // where print jobs are drawn before they are kept
    // The course's id, under which its progress and printouts are kept (empty: the id the
    // catalogue gives the script, server::course_id_of).
    std::string course_id = {};
};

// Why a session is ended when a trainer resets the learner's progress: its end message then
// says so (and not that the progress is kept).
inline constexpr std::string_view kProgressResetReason =
    "a trainer is resetting your progress in this course";

// The run of `learner` in the course. Its message at the end says how the course ended.
// Progress that an older server kept under the script's path is taken up when the learner has
// none under the course's id; it is saved under the id from then on. Progress is saved only
// while `lease` is the learner's: once another server has taken the session, the run ends at
// its next save.
SessionRun course_run(Storage& storage, std::int64_t learner, const CourseRunSettings& settings,
                      const SessionLease& lease);
// A run with no server around it (tests): it takes the learner's lease itself as it starts.
SessionRun course_run(Storage& storage, std::int64_t learner, const CourseRunSettings& settings);

}  // namespace server
