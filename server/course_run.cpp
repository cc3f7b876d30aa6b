/*
 * Builds the function that a session runs for one learner's course. It fills the driver's options
 * with callbacks that load and save progress and take printouts, lets the driver run the course on
 * the web host, and then turns the outcome into the closing message for the learner. The callbacks
 * and the message share the lease, which guards each save, and the flag that a refused save sets.
 * The storage is held by reference and must outlive the run.
 */
#include "server/course_run.h"

#include <sstream>

#include "driver/session.h"
#include "platform/pc/errors.h"
#include "server/catalogue.h"
#include "server/log.h"
#include "server/printout_sink.h"

namespace server {
namespace {

constexpr const char* kOpenedElsewhere = "the course was opened elsewhere";

// The first line a run wrote, without the program's prefix: the error that ended it.
std::string first_line(const std::string& text) {
    // With no newline, find gives npos and the whole text is kept. "course: no script\nmore"
    // becomes "no script".
    std::string line = text.substr(0, text.find('\n'));
    if (line.starts_with("course: ")) line.erase(0, 8);
    return line;
}

// Saved progress that the course no longer has room for (its steps or course text files
// changed) ends the run with a message; the progress stays in the database as it is.
void check_fits(const driver::Progress& saved, const driver::CourseOutline& outline) {
    // Steps count from 0: in a course of 10 steps, unfinished progress may be at 0 to 9 and
    // finished progress also at 10. With no steps the subtraction means nothing, so the next line
    // tests steps > 0 first.
    const std::size_t last = saved.finished ? outline.steps : outline.steps - 1;
    const bool step_fits = outline.steps > 0 && saved.step <= last;
    const bool text_fits = saved.finished || !outline.has_text || outline.has_text(saved.open_text);
    if (step_fits && text_fits) return;
    throw pc::CourseDataError(
        "your saved progress (step " + std::to_string(saved.step + 1) +
        (text_fits ? "" : ", course text " + saved.open_text) +
        ") does not fit this course as it is now; ask your trainer, who can see it with "
        "`course learners progress`");
}

}  // namespace

SessionRun course_run(Storage& storage, std::int64_t learner, const CourseRunSettings& settings,
                      const SessionLease& lease) {
    // Settings and lease are copied, since the run may start after the caller's own are gone. The
    // callbacks below refer to these copies.
    return [&storage, learner, settings, lease](WebHost& host) -> std::string {
        driver::RunOptions options;
        options.script = settings.course;
        options.pace_ms = settings.pace_ms;
        const std::string course =
            settings.course_id.empty() ? course_id_of(settings.course) : settings.course_id;
        options.services.course_id = course;
        options.services.host = &host;
        options.services.load_progress = [&storage, learner, course,
                                          &settings](const driver::CourseOutline& outline) {
            auto saved = storage.load_progress(learner, course);
            if (!saved) {
                saved = storage.load_progress(learner, driver::progress_course_id(settings.course));
                // Only this loaded copy gets the new id here; nothing is written until the next
                // save.
                if (saved) saved->course = course;
            }
            if (saved) check_fits(*saved, outline);
            return saved;
        };
        // Declared outside the callback so that it is still there for the closing message.
        bool taken = false;
        options.services.save_progress = [&storage, learner, &lease,
                                          &taken](const driver::Progress& progress) {
            // A false result means that the lease no longer holds. The exception ends the run, and
            // the flag keeps the reason whatever status the driver returns.
            if (storage.save_progress(learner, progress, lease, utc_now())) return;
            taken = true;
            throw pc::SessionEnded(0, kOpenedElsewhere);
        };
        options.services.printer = [&storage, learner, course, &settings,
                                    &host](const std::string& course_title) {
            // The printout names the course and the signed-in learner, as `--learner` does.
            printers::PdfPrintout printout;
            printout.title = course_title;
            if (const auto who = storage.learner(learner)) printout.learner = who->name;
            return make_printout_sink(storage, learner, course, settings.work_dir, printout,
                                      [&host](const std::string& id, const std::string& title) {
                                          host.printout_ready(id, title);
                                      });
        };
        std::ostringstream out, err;
        const int status = driver::run_course(options, out, err);
        if (!err.str().empty())
            log_line("learner " + std::to_string(learner) + ": " + first_line(err.str()));
        // The order matters: a reset is also a stop reason, so it must be tested before the
        // general case, which promises that the progress is kept.
        if (taken) return std::string("The course was stopped: ") + kOpenedElsewhere + ".";
        if (host.stop_reason() == kProgressResetReason)
            return "Your trainer has reset your progress in this course. Go on to start it "
                   "again from the beginning.";
        if (host.stop_reason())
            return "The course was stopped: " + *host.stop_reason() + ". Your progress is kept.";
        if (status != 0) return first_line(err.str());
        // This relies on the driver's own wording. If that text changes, a learner who quits is
        // told that the course is finished.
        if (out.str().find("the learner quit") != std::string::npos)
            return "You left the course. Your progress is kept: reload the page to go on.";
        return "The course is finished. Well done!";
    };
}

SessionRun course_run(Storage& storage, std::int64_t learner, const CourseRunSettings& settings) {
    return [&storage, learner, settings](WebHost& host) {
        // The lease is taken when the run starts, not when the function is built, so building a
        // run does not take the session from another one.
        const SessionLease lease = storage.take_session(learner, "run-" + random_hex(4), utc_now());
        return course_run(storage, learner, settings, lease)(host);
    };
}

}  // namespace server
