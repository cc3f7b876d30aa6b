#include "server/course_run.h"

#include <sstream>

#include "driver/session.h"
#include "server/log.h"
#include "server/printout_sink.h"

namespace server {
namespace {

// The first line a run wrote, without the program's prefix: the error that ended it.
std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.starts_with("course: ")) line.erase(0, 8);
    return line;
}

}  // namespace

SessionRun course_run(Storage& storage, std::int64_t learner, const CourseRunSettings& settings) {
    return [&storage, learner, settings](WebHost& host) -> std::string {
        driver::RunOptions options;
        options.script = settings.course;
        options.pace_ms = settings.pace_ms;
        const std::string course = driver::progress_course_id(settings.course);
        options.services.host = &host;
        options.services.load_progress = [&storage, learner, course] {
            return storage.load_progress(learner, course);
        };
        options.services.save_progress = [&storage, learner](const driver::Progress& progress) {
            storage.save_progress(learner, progress);
        };
        options.services.printer = [&storage, learner, course, &settings, &host] {
            return make_printout_sink(storage, learner, course, settings.work_dir,
                                      [&host](const std::string& id, const std::string& title) {
                                          host.printout_ready(id, title);
                                      });
        };
        std::ostringstream out, err;
        const int status = driver::run_course(options, out, err);
        if (!err.str().empty())
            log_line("learner " + std::to_string(learner) + ": " + first_line(err.str()));
        if (host.stop_reason())
            return "The course was stopped: " + *host.stop_reason() + ". Your progress is kept.";
        if (status != 0) return first_line(err.str());
        if (out.str().find("the learner quit") != std::string::npos)
            return "You left the course. Your progress is kept: reload the page to go on.";
        return "The course is finished. Well done!";
    };
}

}  // namespace server
