// A learner's run of the course through the driver: the web host shows it, the database
// keeps the progress (every step in one transaction) and the printouts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "server/learner_session.h"
#include "server/storage.h"

namespace server {

struct CourseRunSettings {
    std::filesystem::path course;    // the course script
    std::optional<double> pace_ms;   // length of one counting step
    std::filesystem::path work_dir;  // where print jobs are drawn before they are kept
};

// The run of `learner` in the course. Its message at the end says how the course ended.
SessionRun course_run(Storage& storage, std::int64_t learner, const CourseRunSettings& settings);

}  // namespace server
