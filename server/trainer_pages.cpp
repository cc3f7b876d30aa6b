/*
 * Answers the requests for the trainer's pages: TrainerPages::answer picks a handler by method and
 * path, and each handler reads the storage and returns a TrainerAnswer that the web server turns
 * into a response. The table, the CSV, the learner's page and the reset question share the rows
 * made by trainer_rows, which asks course_facts for titles and step counts. Text is escaped where
 * it joins the HTML, and page puts the common frame around it. A reset takes two requests: a GET
 * that asks and a POST that ends the running session before it deletes. Requests can run on
 * several threads at once, so the cache of course facts is used under its mutex.
 */
#include "server/trainer_pages.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "driver/course_script.h"
#include "platform/pc/shown_text.h"
#include "server/log.h"

namespace server {
namespace {

// A number of the course state as the course shows it: whole numbers without a fraction.
std::string number_text(frame::Number value) {
    char text[32];
    // Infinity equals its own floor and NaN equals nothing, so both are sorted out before the test
    // for whole numbers. Then 12 gives "12", 2.5 gives "2.5", and 2000000000, past the limit for
    // whole numbers, gives "2e+09".
    if (!std::isfinite(value))
        std::snprintf(text, sizeof text, "%s", "?");
    else if (value == std::floor(value) && std::fabs(value) < 1e9)
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    else
        std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return text;
}

// A line of the course state (code page 437) as Unicode, without its padding blanks.
std::string line_text(const std::string& cp437) {
    // Only blanks at the end go; an indent at the start stays. A line of nothing but blanks
    // becomes empty, which written_lines relies on to drop unused lines.
    std::string text = pc::shown(cp437);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// "2026-12-24T18:00:00Z" as "2026-12-24 18:00:00 UTC".
std::string time_text(const std::string& iso) {
    // The cuts below need 19 characters: 0 to 9 are the date and 11 to 18 the time. Text of
    // another form, the empty one included, comes back unchanged instead of making substr throw.
    if (iso.size() < 19 || iso[10] != 'T') return iso;
    // Whatever follows the seconds, such as a fraction or the "Z", is dropped.
    return iso.substr(0, 10) + " " + iso.substr(11, 8) + " UTC";
}

std::string step_text(const TrainerRow& row) {
    if (row.course.empty()) return "not started";
    // Without a known count of steps the number stands alone: "4", not "4 of 0".
    if (row.steps == 0) return std::to_string(row.step);
    return std::to_string(row.step) + " of " + std::to_string(row.steps);
}

std::string learner_link(const std::string& name) {
    return "/trainer/learner?name=" + url_encode(name);
}

std::string watch_link(const std::string& name) {
    return "/trainer/watch?learner=" + url_encode(name);
}

std::string reset_link(const TrainerRow& row) {
    // The course goes in as the progress names it, not by its title, because reset_page and reset
    // compare it with the stored name exactly.
    return "/trainer/reset?learner=" + url_encode(row.name) + "&course=" + url_encode(row.course);
}

// A whole page: the trainer's bar (the table, the CSV, signing out) and `main`.
std::string page(const std::string& title, const std::string& token, const std::string& main) {
    // The escaped token is used twice: in the meta element and in the sign-out form, whose POST
    // the web server refuses without it. The title is escaped here, but `main` is put in as it
    // stands, so callers must escape every text they build into it.
    const std::string t = html_escape(token);
    return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"request-token\" content=\"" +
           t + "\">\n<title>" + html_escape(title) +
           " - Course trainer</title>\n"
           "<link rel=\"stylesheet\" href=\"/trainer/trainer.css\">\n</head>\n<body>\n"
           "<header>\n<nav aria-label=\"Trainer\">\n<a href=\"/trainer/\">Learners</a>\n"
           "<a href=\"/trainer/learners.csv\" download>Export the table as CSV</a>\n"
           "<form method=\"post\" action=\"/api/sign-out\">"
           "<input type=\"hidden\" name=\"request_token\" value=\"" +
           t +
           "\"><button type=\"submit\">Sign out</button></form>\n"
           "</nav>\n</header>\n<main>\n" +
           main + "</main>\n</body>\n</html>\n";
}

TrainerAnswer html(int status, std::string body) {
    TrainerAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

TrainerAnswer not_found(const TrainerRequest& request, const std::string& message) {
    // The message is escaped here, so callers pass it raw; escaping it before the call would show
    // the entities to the reader.
    return html(404, page("Not found", request.request_token,
                          "<h1>Not found</h1>\n<p>" + html_escape(message) +
                              "</p>\n<p><a href=\"/trainer/\">Back to the learners</a></p>\n"));
}

TrainerAnswer see_other(const std::string& where) {
    TrainerAnswer answer;
    // A browser follows a 303 with a GET, so reloading the page after a reset does not send the
    // form again. The address goes into a header unchanged: callers pass a fixed path or one whose
    // values went through url_encode.
    answer.status = 303;
    answer.location = where;
    answer.type = "text/plain; charset=utf-8";
    answer.body = "See " + where + "\n";
    return answer;
}

const std::string* field(const std::map<std::string, std::string>& fields, const char* name) {
    // The pointer leads into the request's own map and is good only as long as that request lives.
    // Null means the field was not sent; a field sent empty gives a pointer to an empty string.
    const auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
}

// The written work of a course state: each list's entries as lines, the empty ones at the end
// left out.
std::vector<std::string> written_lines(const frame::List& list, std::size_t first,
                                       std::size_t last) {
    std::vector<std::string> lines;
    // `last` is included, and a list shorter than that simply gives fewer lines. Empty entries
    // between written ones are kept: "a", "", "b", "", "" gives three lines, "a", "" and "b".
    for (std::size_t i = first; i <= last && i < list.size(); ++i)
        lines.push_back(line_text(list[i]));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string written_block(const std::string& heading, const std::string& field_name,
                          const std::vector<std::string>& lines) {
    // The heading and the lines are escaped, but field_name is not: callers pass a fixed name.
    std::string out = "<h3>" + html_escape(heading) + " <code>" + field_name + "</code></h3>\n";
    if (lines.empty()) return out + "<p class=\"empty\">Nothing written.</p>\n";
    out += "<pre class=\"written\">";
    for (const std::string& line : lines) out += html_escape(line) + "\n";
    return out + "</pre>\n";
}

}  // namespace

const std::vector<std::string>& result_fields() {
    // These names must match the ones trainer_rows stores in TrainerRow::results. The table and
    // the CSV look each value up by name, and a name without a match leaves its cell empty. A new
    // result field therefore needs an entry in both places.
    static const std::vector<std::string> fields{"exercise_result", "intro_attempt"};
    return fields;
}

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands of the entities added here are not escaped again.
    // Both kinds of quotes are covered, which lets the result stand inside an attribute value.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string url_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Where char is signed, a byte above 127 would be negative and index outside the digits,
        // hence the unsigned value. Each byte of a UTF-8 letter is encoded by itself: "ü" is C3 BC
        // and becomes "%C3%BC". A blank becomes "%20", not "+".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

std::string csv_cell(const std::string& text) {
    std::string cell = text;
    // The apostrophe goes in before the quoting, so it ends up inside the quotes.
    if (!cell.empty() && (cell.front() == '=' || cell.front() == '+' || cell.front() == '-' ||
                          cell.front() == '@' || cell.front() == '\t' || cell.front() == '\r'))
        cell.insert(cell.begin(), '\'');
    // `cell == text` is false once an apostrophe was added, so such a cell is quoted even without
    // a comma in it: =A1 becomes "'=A1". Other cells are quoted only for a comma, a quote or a
    // line break; an empty one stays empty.
    if (cell.find_first_of(",\"\r\n") == std::string::npos && cell == text) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        // A quote inside a quoted cell is written twice, as CSV readers expect.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::vector<TrainerRow> trainer_rows(
    const std::vector<ProgressOverview>& progress,
    const std::function<CourseFacts(const std::string&)>& outline) {
    std::vector<TrainerRow> rows;
    // Gives exactly one row for each entry, in the same order; learner_page relies on this when it
    // pairs the two lists by index. An entry without progress keeps the empty course that marks a
    // row as not started.
    for (const ProgressOverview& entry : progress) {
        TrainerRow row;
        row.learner = entry.learner;
        row.name = entry.name;
        row.problem = entry.problem;
        if (entry.progress) {
            const driver::Progress& p = *entry.progress;
            const CourseFacts facts = outline(p.course);
            row.course = p.course;
            row.course_title = facts.title;
            row.steps = facts.steps;
            row.finished = p.finished;
            // The step to run next is the one the learner is at; a finished course has
            // reached its last.
            row.step = p.finished ? std::max<std::size_t>(p.step, 1) : p.step + 1;
            // Keeps "step of steps" sensible when the saved number lies past the end. With 10
            // steps, p.step 3 shows step 4; an unfinished 10 would give 11 and is held at 10. A
            // count of 0 means unknown and sets no limit.
            if (row.steps > 0) row.step = std::min(row.step, row.steps);
            row.last_activity = entry.saved;
            // The results are turned into display text here, so the table, the CSV and the
            // learner's page show them alike.
            row.results = {{"exercise_result", number_text(p.state.exercise_result)},
                           {"intro_attempt", line_text(p.state.intro_attempt)}};
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string learners_csv(const std::vector<TrainerRow>& rows) {
    std::string out = "learner,course,step,steps,finished,last activity";
    for (const std::string& name : result_fields()) out += "," + csv_cell(name);
    out += "\r\n";
    for (const TrainerRow& row : rows) {
        // A learner who has not started gets empty cells for step, steps and finished, so the
        // columns still line up with the header. An unknown count of steps is left empty too, not
        // written as 0. The last activity stays in its stored form, without the rewriting of
        // time_text.
        const bool started = !row.course.empty();
        out += csv_cell(row.name) + "," + csv_cell(row.course_title) + "," +
               (started ? std::to_string(row.step) : "") + "," +
               (started && row.steps > 0 ? std::to_string(row.steps) : "") + "," +
               (started ? (row.finished ? "yes" : "no") : "") + "," + csv_cell(row.last_activity);
        for (const std::string& name : result_fields()) {
            std::string value;
            for (const auto& [field_name, shown] : row.results)
                if (field_name == name) value = shown;
            out += "," + csv_cell(value);
        }
        out += "\r\n";
    }
    return out;
}

TrainerPages::TrainerPages(Storage& storage, const Catalogue& catalogue, StopSession stop_session)
    : storage_(storage), catalogue_(catalogue), stop_session_(std::move(stop_session)) {}

TrainerAnswer TrainerPages::trainers_only() {
    // Written out in full instead of through page, whose frame holds the trainer's links and a
    // request token that this reader must not get. The function is static, as it needs neither
    // storage nor catalogue.
    return html(403,
                "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<title>For trainers only - Course</title>\n</head>\n<body>\n<main>\n"
                "<h1>For trainers only</h1>\n<p>This page is for the course's trainers. "
                "<a href=\"/\">Sign in</a> with a trainer's name and password to see it.</p>\n"
                "</main>\n</body>\n</html>\n");
}

CourseFacts TrainerPages::course_facts(const std::string& course) {
    // Progress names its course by the course's id (older servers: by the script's path).
    for (const std::string& id : {course, stored_course_id(course)})
        if (const CatalogueCourse* served = catalogue_.find(id))
            return {served->title.empty() ? served->id : served->title, served->steps};
    {
        // The lock covers only the lookup and is let go before the script is read, so a slow file
        // does not hold up other requests. Two threads may then read the same script at once; the
        // later one just overwrites the entry.
        std::lock_guard lock(courses_mutex_);
        if (const auto it = courses_.find(course); it != courses_.end()) return it->second;
    }
    // A course not served here is read from its script when the progress names one; one that
    // cannot be read is shown by its name, without a count of steps.
    CourseFacts facts;
    // The fallback title is the name of the script's folder: "courses/basic/main.txt" gives
    // "basic". A bare "main.txt" has no folder, so the title comes out empty and the whole course
    // name is used further down.
    facts.title = std::filesystem::path(course).parent_path().filename().string();
    // A failed read must not cost the trainer the whole page: it is logged, `steps` stays 0 and
    // the fallback title stands.
    try {
        const driver::CourseScript script = driver::load_course_script(course);
        facts.steps = script.steps.size();
        if (!script.title.empty()) facts.title = pc::shown_utf8(script.title);
    } catch (const std::exception& error) {
        log_line(std::string("trainer's pages: ") + error.what());
    }
    if (facts.title.empty()) facts.title = course;
    std::lock_guard lock(courses_mutex_);
    // The key is the course as the progress names it. The facts of a failed read are kept as well,
    // so later requests neither try that script again nor log it again.
    courses_[course] = facts;
    return facts;
}

std::vector<TrainerRow> TrainerPages::rows(std::optional<std::int64_t> only) {
    // With `only` empty the overview covers all learners; with an id, that learner alone.
    return trainer_rows(storage_.progress_overview(only),
                        [this](const std::string& course) { return course_facts(course); });
}

TrainerAnswer TrainerPages::answer(const TrainerRequest& request) {
    const std::string& path = request.path;
    if (path == "/trainer" && !request.post) return see_other("/trainer/");
    // POSTs are settled before any page is looked at, so the paths below are reached by reading
    // requests only. For /trainer/reset the method decides: GET asks the question, POST deletes.
    if (request.post) {
        if (path == "/trainer/reset") return reset(request);
        TrainerAnswer refused = not_found(request, "There is no such form.");
        refused.status = 405;
        return refused;
    }
    if (path == "/trainer/") return table(request);
    if (path == "/trainer/learners.csv") return csv();
    if (path == "/trainer/learner") return learner_page(request);
    if (path == "/trainer/reset") return reset_page(request);
    // 19 is the length of "/trainer/printouts/"; the rest is the printout's name. Change both
    // together.
    if (path.starts_with("/trainer/printouts/")) return printout(path.substr(19));
    return not_found(request, "There is no such page.");
}

TrainerAnswer TrainerPages::table(const TrainerRequest& request) {
    const std::vector<TrainerRow> all = rows();
    std::string main = "<h1>Learners</h1>\n";
    if (all.empty()) {
        main +=
            "<p>There are no learners yet: <code>course learners add NAME</code> adds one.</p>\n";
        return html(200, page("Learners", request.request_token, main));
    }
    main +=
        "<table id=\"learners\">\n<caption>Every learner's progress, a row for each course "
        "they have begun</caption>\n<thead>\n<tr><th scope=\"col\">Learner</th>"
        "<th scope=\"col\">Course</th><th scope=\"col\">Step reached</th>"
        "<th scope=\"col\">Finished</th><th scope=\"col\">Last activity</th>";
    for (const std::string& name : result_fields())
        main += "<th scope=\"col\"><code>" + html_escape(name) + "</code></th>";
    main += "<th scope=\"col\">Follow</th></tr>\n</thead>\n<tbody>\n";
    for (const TrainerRow& row : all) {
        // An empty course marks a learner who has not begun: the name and the link to watch still
        // appear, the step cell says "not started" and the other cells stay empty.
        const bool started = !row.course.empty();
        main += "<tr><th scope=\"row\"><a href=\"" + html_escape(learner_link(row.name)) + "\">" +
                html_escape(row.name) + "</a></th><td>" +
                (started ? html_escape(row.course_title) : "") + "</td><td class=\"step\">" +
                html_escape(step_text(row)) + "</td><td>" +
                (started ? (row.finished ? "yes" : "no") : "") + "</td><td>";
        if (!row.last_activity.empty())
            main += "<time datetime=\"" + html_escape(row.last_activity) + "\">" +
                    html_escape(time_text(row.last_activity)) + "</time>";
        main += "</td>";
        for (const std::string& name : result_fields()) {
            std::string value;
            for (const auto& [field_name, shown] : row.results)
                if (field_name == name) value = shown;
            main += "<td>" + html_escape(value) + "</td>";
        }
        main += "<td><a href=\"" + html_escape(watch_link(row.name)) + "\">Watch " +
                html_escape(row.name) + "</a></td></tr>\n";
    }
    main += "</tbody>\n</table>\n";
    return html(200, page("Learners", request.request_token, main));
}

TrainerAnswer TrainerPages::csv() {
    TrainerAnswer answer;
    answer.type = "text/csv; charset=utf-8";
    answer.disposition = "attachment; filename=\"learners.csv\"";
    // Uses the same rows as the table, so both show the same learners and steps.
    answer.body = learners_csv(rows());
    return answer;
}

TrainerAnswer TrainerPages::learner_page(const TrainerRequest& request) {
    const std::string* name = field(request.query, "name");
    const auto learner = name ? storage_.learner(*name) : std::nullopt;
    // A trainer's own account is answered like an unknown name. `name` can be null here, so it is
    // tested again for the message.
    if (!learner || learner->role != Role::learner)
        return not_found(request, "There is no learner called \"" + (name ? *name : "") + "\".");
    std::string main = "<h1>" + html_escape(learner->name) + "</h1>\n";
    // reset adds this field to the address it redirects to, with the course's title as its value.
    // It only brings up the notice; nothing is reset by opening the page.
    if (const std::string* done = field(request.query, "reset"))
        main += "<p role=\"status\" class=\"notice\">The progress in " + html_escape(*done) +
                " was reset: the learner starts that course again.</p>\n";
    main += "<p><a href=\"" + html_escape(watch_link(learner->name)) + "\">Watch " +
            html_escape(learner->name) + "'s running course</a></p>\n";

    // The overview is read once and kept, because the page needs the course state itself besides
    // the rows made from it. Calling rows as well would read the storage twice, and the two lists
    // might no longer match.
    const std::vector<ProgressOverview> progress = storage_.progress_overview(learner->id);
    const std::vector<TrainerRow> table =
        trainer_rows(progress, [this](const std::string& course) { return course_facts(course); });
    bool any = false;
    for (std::size_t i = 0; i < progress.size(); ++i) {
        // An entry without progress has no state to show, and reading it below would be undefined.
        // If every entry is like this, `any` stays false and the page says that no course was
        // begun.
        if (!progress[i].progress) continue;
        any = true;
        const TrainerRow& row = table[i];
        const frame::CourseState& state = progress[i].progress->state;
        main += "<section>\n<h2>" + html_escape(row.course_title) +
                "</h2>\n<dl>\n<dt>Step reached</dt><dd>" + html_escape(step_text(row)) +
                (row.finished ? ", finished" : "") + "</dd>\n<dt>Last activity</dt><dd>" +
                html_escape(time_text(row.last_activity)) + "</dd>\n";
        for (const auto& [field_name, shown] : row.results)
            main += "<dt><code>" + html_escape(field_name) + "</code></dt><dd>" +
                    html_escape(shown) + "</dd>\n";
        main += "</dl>\n";
        if (!row.problem.empty())
            main += "<p class=\"problem\">The saved course state cannot be read: " +
                    html_escape(row.problem) + "</p>\n";
        main += "<h2 class=\"sub\">Written work</h2>\n";
        // Entries 1 to 6 of this list are shown, and 1 to 5 of the next one; entry 0 is left out
        // of both.
        main += written_block("Answers and questions", "answer_text",
                              written_lines(state.answer_text, 1, 6));
        main += written_block("What the customer said", "work_text_4",
                              written_lines(state.work_text_4, 1, 5));
        // url_encode protects the values, but the "&" between the two fields still has to become
        // "&amp;" inside the attribute, hence html_escape around the whole link.
        main += "<p><a href=\"" + html_escape(reset_link(row)) + "\">Reset " +
                html_escape(learner->name) + "'s progress in " + html_escape(row.course_title) +
                "</a></p>\n</section>\n";
    }
    if (!any) main += "<p>" + html_escape(learner->name) + " has not begun a course.</p>\n";

    main += "<section>\n<h2>Printouts</h2>\n";
    const std::vector<PrintoutInfo> printouts = storage_.printouts(learner->id);
    if (printouts.empty())
        main += "<p>No printouts.</p>\n";
    else {
        main += "<ul id=\"printouts\">\n";
        int n = 0;
        // The number runs on through all the learner's courses, while /api/printouts counts within
        // each course, so the same printout can bear another number there. The link goes by the
        // printout's id, not by this number.
        for (const PrintoutInfo& printout : printouts)
            main += "<li><a href=\"/trainer/printouts/" + html_escape(printout.id) +
                    ".pdf\">Printout " + std::to_string(++n) + " (PDF)</a>, " +
                    html_escape(course_facts(printout.course).title) + ", " +
                    html_escape(time_text(printout.created.substr(0, 19) + "Z")) + "</li>\n";
        main += "</ul>\n";
    }
    main += "</section>\n";
    return html(200, page(learner->name, request.request_token, main));
}

TrainerAnswer TrainerPages::reset_page(const TrainerRequest& request) {
    const std::string* name = field(request.query, "learner");
    const std::string* course = field(request.query, "course");
    const auto learner = name ? storage_.learner(*name) : std::nullopt;
    if (!learner || learner->role != Role::learner || !course)
        return not_found(request, "There is no such learner.");
    const std::vector<TrainerRow> all = rows(learner->id);
    // Points into `all`, which must stay alive and unchanged while the page is built.
    const TrainerRow* row = nullptr;
    for (const TrainerRow& r : all)
        if (r.course == *course) row = &r;
    if (!row) return not_found(request, learner->name + " has no progress in that course.");
    const std::string who = html_escape(learner->name), title = html_escape(row->course_title);
    const std::string main =
        "<h1>Reset " + who + "'s progress in " + title + "?</h1>\n<p>" + who + " is at step " +
        html_escape(step_text(*row)) +
        ". Resetting ends their running course, if it runs, and deletes their progress in " +
        title +
        ": the step reached, and their written work and results as they stand in the course "
        "state. They start the course again from its first step. This cannot be undone. Their "
        "printouts are kept.</p>\n"
        "<form method=\"post\" action=\"/trainer/reset\">\n"
        "<input type=\"hidden\" name=\"request_token\" value=\"" +
        html_escape(request.request_token) +
        "\">\n<input type=\"hidden\" name=\"learner\" value=\"" + who +
        "\">\n<input type=\"hidden\" name=\"course\" value=\"" + html_escape(row->course) +
        "\">\n<button type=\"submit\" id=\"confirm-reset\">Reset the progress</button>\n"
        "<a href=\"" +
        html_escape(learner_link(learner->name)) + "\">Cancel</a>\n</form>\n";
    // Nothing has changed up to here. Only the form's POST, carrying the token and the stored
    // course name, leads to the deletion.
    return html(200, page("Reset " + learner->name, request.request_token, main));
}

TrainerAnswer TrainerPages::reset(const TrainerRequest& request) {
    const std::string* name = field(request.form, "learner");
    const std::string* course = field(request.form, "course");
    const auto learner = name ? storage_.learner(*name) : std::nullopt;
    // The form's fields are checked afresh, since a POST can arrive without the question page
    // having been opened.
    if (!learner || learner->role != Role::learner || !course)
        return not_found(request, "There is no such learner.");
    // Checked before the session is stopped, so that a wrong course name does not end a learner's
    // running course for nothing.
    bool has_progress = false;
    for (const ProgressOverview& entry : storage_.progress_overview(learner->id))
        if (entry.progress && entry.progress->course == *course) has_progress = true;
    if (!has_progress)
        return not_found(request, learner->name + " has no progress in that course.");
    bool removed = false;
    // The deletion runs inside the call, while no session of the learner runs; done outside it, a
    // session could save its old progress again afterwards. The web server's function calls it
    // before returning, so capturing `removed` and `course` by reference is sound. An exception
    // from the storage passes through to the web server, which answers 500.
    const bool stopped = stop_session_(
        learner->id, [&] { removed = storage_.reset_progress(learner->id, *course); });
    // False means that the deletion was not called, so the progress is still stored and the
    // trainer can send the form again.
    if (!stopped) {
        TrainerAnswer busy =
            html(503, page("Not reset", request.request_token,
                           "<h1>Not reset</h1>\n<p>" + html_escape(learner->name) +
                               "'s running course did not stop in time; nothing was changed. Try "
                               "again.</p>\n"));
        return busy;
    }
    // The progress can vanish between the check above and the deletion, for example through
    // another trainer's reset.
    if (!removed) return not_found(request, learner->name + " has no progress in that course.");
    log_line("learner " + std::to_string(learner->id) + ": progress reset by a trainer");
    // learner_link already holds the "?", so the title is added with "&". The title does not
    // depend on the deleted progress, so it can still be found here.
    return see_other(learner_link(learner->name) +
                     "&reset=" + url_encode(course_facts(*course).title));
}

TrainerAnswer TrainerPages::printout(const std::string& name) {
    std::string id = name;
    // The links end in ".pdf", but the storage knows the printout by its bare id; an id without
    // the ending works too.
    if (id.ends_with(".pdf")) id.resize(id.size() - 4);
    // No learner is passed along: a trainer may open any learner's printout, while the learners'
    // own route looks only among theirs.
    const auto pdf = storage_.any_printout(id);
    if (!pdf) {
        TrainerAnswer missing;
        missing.status = 404;
        missing.type = "text/plain; charset=utf-8";
        missing.body = "no such printout\n";
        return missing;
    }
    TrainerAnswer answer;
    answer.type = "application/pdf";
    // "inline" lets the browser show the PDF itself; the CSV, sent as an attachment, is saved
    // instead.
    answer.disposition = "inline; filename=\"printout.pdf\"";
    answer.body = *pdf;
    return answer;
}

}  // namespace server
