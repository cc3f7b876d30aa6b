// The trainer's pages under /trainer/: every learner's progress in a table (and as CSV), one
// learner's written work and printouts, and the reset of a learner's progress in a course.
// Plain HTML made here, with every text from the database or the course state escaped; no
// script. The web server checks that a trainer is signed in, and the request token of every
// POST, before it asks for a page.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/catalogue.h"
#include "server/storage.h"

namespace server {

// What the table shows of one learner's progress in one course.
struct TrainerRow {
    std::int64_t learner = 0;
    std::string name;
    std::string course;        // the course as the progress names it; empty: not started
    std::string course_title;  // UTF-8
    std::size_t step = 0;      // the step reached, counted from 1 (0: not started)
    std::size_t steps = 0;     // the course's steps (0: its script cannot be read now)
    bool finished = false;
    std::string last_activity;  // when the progress was saved (UTC, ISO 8601)
    // The results the lesson programs leave in the course state, by field name, as shown.
    std::vector<std::pair<std::string, std::string>> results;
    std::string problem;  // why the progress cannot be read, if it cannot
};

// The fields of the course state that hold results, in the table's order.
const std::vector<std::string>& result_fields();

// The rows of the table from the stored progress; `outline` gives a course's title and steps.
struct CourseFacts {
    std::string title;
    std::size_t steps = 0;
};
std::vector<TrainerRow> trainer_rows(const std::vector<ProgressOverview>& progress,
                                     const std::function<CourseFacts(const std::string&)>& outline);

// The table as CSV (RFC 4180: a header row, CRLF line ends, quoted where needed), with every
// cell that a spreadsheet would take for a formula (= + - @, tab, carriage return at its
// start) led by an apostrophe.
std::string learners_csv(const std::vector<TrainerRow>& rows);
// One CSV cell, quoted when it must be, made safe against formulas.
std::string csv_cell(const std::string& text);
// Text for HTML, with & < > " ' escaped.
std::string html_escape(std::string_view text);
// A URL query value, percent-encoded.
std::string url_encode(std::string_view text);

// One request for a trainer's page (its path without the query).
struct TrainerRequest {
    bool post = false;
    std::string path;
    std::map<std::string, std::string> query;  // of the target
    std::map<std::string, std::string> form;   // of a POST
    std::string request_token;                 // the signed-in trainer's, for the forms
};

struct TrainerAnswer {
    int status = 200;
    std::string type = "text/html; charset=utf-8";
    std::string body;
    std::string location;     // where a 303 sends the browser
    std::string disposition;  // Content-Disposition, when there is one
};

class TrainerPages {
  public:
    // Ends the learner's running session, if any, and calls `then` while no session of theirs
    // runs, so that nothing saves over what `then` does; false when the session did not stop.
    using StopSession =
        std::function<bool(std::int64_t learner, const std::function<void()>& then)>;
    // `catalogue`: the courses served, which give each course's title and steps.
    TrainerPages(Storage& storage, const Catalogue& catalogue, StopSession stop_session);

    // The answer to a trainer's request; 404 for a path that has no page.
    TrainerAnswer answer(const TrainerRequest& request);

    // What a learner, or someone not signed in, is shown on a trainer's page (403).
    static TrainerAnswer trainers_only();

  private:
    TrainerAnswer table(const TrainerRequest& request);
    TrainerAnswer csv();
    TrainerAnswer learner_page(const TrainerRequest& request);
    TrainerAnswer reset_page(const TrainerRequest& request);
    TrainerAnswer reset(const TrainerRequest& request);
    TrainerAnswer printout(const std::string& name);
    CourseFacts course_facts(const std::string& course);
    std::vector<TrainerRow> rows(std::optional<std::int64_t> only = {});

    Storage& storage_;
    const Catalogue& catalogue_;
    StopSession stop_session_;
    std::mutex courses_mutex_;
    std::map<std::string, CourseFacts>
        courses_;  // of courses not served, as read from their scripts
};

}  // namespace server
