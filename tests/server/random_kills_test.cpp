// `course serve` killed outright (SIGKILL) at random moments while fifty learners type the
// demo's scripted learner, and started again on the same database each time. After every
// kill: each step a learner had finished is saved with the course state an uninterrupted run
// has at that step, no learner's progress goes back, every printout a page was told about is
// in the database as a whole PDF, and the database passes its integrity checks. The learners
// then go on from where their saved progress resumes the run.
//
// The moments are drawn from a seeded generator; the seed is printed, and COURSE_KILL_SEED
// runs the same moments again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "driver/progress.h"
#include "driver/session.h"
#include "driver/state_json.h"
#include "platform/pc/errors.h"
#include "platform/pc/key_script.h"
#include "server/accounts.h"
#include "server/protocol.h"
#include "server/storage.h"
#include "tests/page_client/page_client.h"
#include "tests/server/demo_reference.h"
#include "tests/server/serve_process.h"
#include "tests/support/lesson_fixture.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/postgres_server.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kDemo = COURSE_BINARY_DIR "/courses/demo/course.toml";
const std::string kProgram = COURSE_EXE;

constexpr int kLearners = 50;
constexpr int kLeastKills = 20;
constexpr int kPlannedKills = 26;  // what the time between kills is worked out for
// A learner whose course says nothing for this long has stalled: the test fails naming them.
constexpr auto kStalled = 30s;

using test_support::Reference;
using test_support::reference_run;
using test_support::StepBoundary;

const Reference& reference() {
    static const Reference made = reference_run();
    return made;
}

// A key as the key script writes it, for messages: "{Space}", "{F2}", "A".
std::string key_name(const pc::Key& key) {
    if (key == " ") return "{Space}";
    if (key == "\r") return "{Enter}";
    if (key.size() == 2 && key[0] == '\0') {
        const int scan = static_cast<unsigned char>(key[1]);
        if (scan >= 59 && scan <= 68) return "{F" + std::to_string(scan - 58) + "}";
        return "{scan code " + std::to_string(scan) + "}";
    }
    return key;
}

// ---------------------------------------------------------------------------------------
// Programs: `course` for its commands, and the server as a child process.

// Runs a program to its end; its exit status, with its standard output in `output` and its
// error output in `errors`.
int run_program(const std::vector<std::string>& args, std::string& output, std::string& errors) {
    int out_fds[2], err_fds[2];
    if (::pipe2(out_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (::pipe2(err_fds, O_CLOEXEC) != 0) {
        ::close(out_fds[0]);
        ::close(out_fds[1]);
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_fds[1], 2);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& arg : copy) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_fds[1]);
    ::close(err_fds[1]);
    output.clear();
    errors.clear();
    if (spawned != 0) {
        ::close(out_fds[0]);
        ::close(err_fds[0]);
        errors = "cannot start " + args[0];
        return -1;
    }
    // Both outputs are read as they come, so that neither pipe fills while the other is read.
    pollfd ends[2] = {{out_fds[0], POLLIN, 0}, {err_fds[0], POLLIN, 0}};
    std::string* into[2] = {&output, &errors};
    for (int open = 2; open > 0;) {
        if (::poll(ends, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(ends[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(ends[i].fd);
                ends[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `course serve` on a free loopback port, its print jobs drawn in the test's own directory,
// which goes with it, whatever a kill leaves there.
test_support::ServeProcess serve(const std::string& db, const std::filesystem::path& dir,
                                 int start) {
    return {kProgram,
            {kDemo.string(), "--db", db, "--pace", "0"},
            dir / ("server-" + std::to_string(start) + ".log"),
            {"TMPDIR=" + dir.string()}};
}

// ---------------------------------------------------------------------------------------
// The databases.

struct SavedProgress {
    std::size_t step = 0;
    bool finished = false;
    std::string state;  // as JSON
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual std::string db() const = 0;  // the --db argument
    // Adds a learner whose password is quick to check (so that fifty sign-ins after every
    // restart cost little).
    virtual void add_learner(const std::string& name, const std::string& hash) = 0;
    // The database's own checks while the server is stopped; empty when it passes.
    virtual std::string integrity() = 0;
};

class SqliteBackend final : public Backend {
  public:
    explicit SqliteBackend(const std::filesystem::path& dir) : file_(dir / "server.db") {
        server::Storage made(file_);  // the schema
    }
    std::string db() const override { return file_.string(); }
    void add_learner(const std::string& name, const std::string& hash) override {
        server::Storage(file_).add_learner(name, hash);
    }
    std::string integrity() override {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return "cannot open " + file_.string();
        }
        std::string problems;
        const auto rows = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& each) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
                problems += std::string(sql) + ": " + sqlite3_errmsg(db) + "\n";
                return;
            }
            int code;
            while ((code = sqlite3_step(stmt)) == SQLITE_ROW) each(stmt);
            if (code != SQLITE_DONE)
                problems += std::string(sql) + ": " + sqlite3_errmsg(db) + "\n";
            sqlite3_finalize(stmt);
        };
        const auto text = [](sqlite3_stmt* stmt, int column) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            return bytes ? std::string(bytes,
                                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                         : std::string();
        };
        rows("PRAGMA integrity_check", [&](sqlite3_stmt* stmt) {
            if (text(stmt, 0) != "ok") problems += "integrity_check: " + text(stmt, 0) + "\n";
        });
        rows("PRAGMA foreign_key_check", [&](sqlite3_stmt* stmt) {
            problems += "foreign_key_check: a row of " + text(stmt, 0) + " names a missing " +
                        text(stmt, 2) + "\n";
        });
        // Every printout the server kept is a whole PDF, announced or not.
        rows("SELECT id, pdf FROM printouts", [&](sqlite3_stmt* stmt) {
            const std::string why = pdf_problem(text(stmt, 1));
            if (!why.empty()) problems += "printout " + text(stmt, 0) + ": " + why + "\n";
        });
        sqlite3_close(db);
        return problems;
    }

    // What is wrong with a PDF's bytes as a whole file (empty when nothing).
    static std::string pdf_problem(const std::string& pdf) {
        if (!pdf.starts_with("%PDF-")) return "it does not start as a PDF";
        std::string tail = pdf.substr(pdf.size() - std::min<std::size_t>(pdf.size(), 64));
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
        if (!tail.ends_with("%%EOF")) return "it does not end as a PDF (cut short?)";
        const auto start = tail.rfind("startxref");
        if (start == std::string::npos) return "it has no startxref";
        const std::size_t offset = std::stoul(tail.substr(start + 9));
        if (offset >= pdf.size() || pdf.compare(offset, 4, "xref") != 0)
            return "its cross-reference table is not where its end says";
        return "";
    }

  private:
    std::filesystem::path file_;
};

class PostgresBackend final : public Backend {
  public:
    PostgresBackend() : url_(postgres_.create_database("kills")) {
        // The server's own commands make the schema.
        std::string output, errors;
        if (run_program({kProgram, "learners", "--db", url_, "list"}, output, errors) != 0)
            throw std::runtime_error("`course learners --db " + url_ + " list`: " + errors);
    }
    std::string db() const override { return url_; }
    void add_learner(const std::string& name, const std::string& hash) override {
        std::string output;
        if (postgres_.run_tool("psql",
                               {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", url_, "-c",
                                "INSERT INTO learners(name, password_hash, created) "
                                "VALUES('" +
                                    name + "', '" + hash + "', '2026-01-01T00:00:00Z')"},
                               &output) != 0)
            throw std::runtime_error("psql: " + output);
    }
    std::string integrity() override {
        std::string output;
        const int status =
            postgres_.run_tool("pg_amcheck",
                               {"--install-missing", "--heapallindexed", "--parent-check", "-h",
                                postgres_.socket_dir().string(), "-p",
                                std::to_string(postgres_.port()), "-U", "course", "kills"},
                               &output);
        if (status != 0) return "pg_amcheck: " + output;
        // Every printout the server kept is a whole PDF, announced or not: it starts as one
        // and ends with the end-of-file mark.
        if (postgres_.run_tool(
                "psql",
                {"-X", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", url_, "-c",
                 "SELECT id FROM printouts WHERE substring(pdf FROM 1 FOR 5) <> '%PDF-'::bytea "
                 "OR position('%%EOF'::bytea IN substring(pdf FROM length(pdf) - 7)) = 0"},
                &output) != 0)
            return "psql: " + output;
        return output.empty() ? "" : "printouts that are not whole PDFs:\n" + output;
    }

  private:
    test_support::PostgresServer postgres_;
    std::string url_;
};

// A learner's saved progress as the server's own command reads it from the database
// (`course learners progress`, which decodes the row); nothing when there is none. Throws
// with the command's words when the command fails.
std::optional<SavedProgress> saved_progress(const std::string& db, const std::string& name) {
    std::string output, errors;
    if (run_program({kProgram, "learners", "--db", db, "progress", name}, output, errors) != 0)
        throw std::runtime_error("`course learners progress " + name + "`: " + errors);
    if (output == "{\n}\n") return std::nullopt;
    const auto step = output.find("\"step\": "), finished = output.find("\"finished\": "),
               state = output.find("\"state\": ");
    if (step == std::string::npos || finished == std::string::npos || state == std::string::npos ||
        !output.ends_with("}\n}\n") || output.find("\"step\": ", step + 1) != std::string::npos)
        throw std::runtime_error("`course learners progress " + name +
                                 "` said what the test does not read (one course expected):\n" +
                                 output);
    SavedProgress saved;
    saved.step = std::stoul(output.substr(step + 8));
    saved.finished = output.compare(finished + 12, 4, "true") == 0;
    saved.state = output.substr(state + 9, output.size() - 4 - (state + 9));
    return saved;
}

// ---------------------------------------------------------------------------------------
// The learners.

struct Learner {
    std::string name, password, cookie;
    std::size_t sent = 0;       // keys sent in this run of the course (the next key's index)
    std::size_t confirmed = 0;  // keys the course had taken when it last said it waits
    bool waited = false;        // the course said it waits since the last kill
    std::optional<std::size_t> saved_step;  // at the last check
    bool finished = false;
    std::set<std::string> printouts;               // ids the page was told about
    std::map<std::string, std::size_t> pdf_bytes;  // printouts checked whole, and their size
    std::string failure;
};

// One learner typing on one server until its connection ends (the server was killed), the
// course ends, or something goes wrong (`failure`).
void type(Learner& learner, const test_support::WebAddress& address, const Reference& ref,
          const std::atomic<bool>& killing, std::atomic<std::size_t>& taken) {
    const auto failed = [&](const std::string& what) {
        learner.failure =
            learner.name + " at step " + std::to_string(ref.step_at(learner.confirmed) + 1) +
            ", key " + std::to_string(learner.sent + 1) +
            (learner.sent < ref.keys.size() ? " (" + key_name(ref.keys[learner.sent]) + ")"
                                            : std::string()) +
            ": " + what;
    };
    test_support::PageSocket page;
    const int status = page.connect(address, learner.cookie, address.origin());
    if (status != 101) {
        if (!killing)
            failed("the page's connection was refused (HTTP " + std::to_string(status) + ")");
        return;
    }
    page.send(server::wire::page_hello());
    int handled = 0;
    auto last_progress = Clock::now();
    for (;;) {
        if (!page.read_one(1s)) {
            if (page.failed) {
                if (!killing)
                    failed("the connection ended while the server ran: " + page.error.message());
                return;
            }
            if (Clock::now() - last_progress > kStalled) {
                failed("the course has said nothing for " +
                       std::to_string(std::chrono::seconds(kStalled).count()) + " s");
                return;
            }
            continue;
        }
        for (const std::string& id : page.model.printouts) learner.printouts.insert(id);
        if (!page.model.ended.empty()) {
            const std::string& message = page.model.ended.back();
            if (message.find("finished") != std::string::npos && learner.sent == ref.keys.size()) {
                learner.confirmed = learner.sent;
                learner.finished = true;
            } else if (!killing) {
                failed("the session ended: " + message);
            }
            return;
        }
        if (page.model.waits > handled) {
            handled = page.model.waits;
            learner.confirmed = learner.sent;
            learner.waited = true;
            ++taken;
            last_progress = Clock::now();
            if (learner.sent == ref.keys.size()) {
                failed("the course waits for a key after the scripted learner's last");
                return;
            }
            page.send(server::wire::key_message(ref.keys[learner.sent]));
            if (page.failed) {
                if (!killing) failed("the key could not be sent: " + page.error.message());
                return;
            }
            ++learner.sent;
        }
    }
}

// ---------------------------------------------------------------------------------------

enum class Kind { sqlite, postgresql };

class RandomKills : public ::testing::TestWithParam<Kind> {
  protected:
    std::unique_ptr<Backend> make_backend() {
        if (GetParam() == Kind::sqlite) return std::make_unique<SqliteBackend>(dir.path());
        return std::make_unique<PostgresBackend>();
    }

    // The checks while the server is stopped; every problem found, one a line.
    std::string check_stopped(Backend& backend, std::vector<Learner>& learners,
                              const Reference& ref) {
        std::string problems = backend.integrity();
        std::vector<std::optional<SavedProgress>> saved(learners.size());
        std::vector<std::string> errors(learners.size());
        // `course learners progress` for each learner, four at a time.
        std::atomic<std::size_t> next = 0;
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&] {
                for (std::size_t i; (i = next++) < learners.size();) {
                    try {
                        saved[i] = saved_progress(backend.db(), learners[i].name);
                    } catch (const std::exception& error) {
                        errors[i] = error.what();
                    }
                }
            });
        for (auto& reader : readers) reader.join();
        for (std::size_t i = 0; i < learners.size(); ++i) {
            Learner& learner = learners[i];
            if (!errors[i].empty()) {
                problems += errors[i] + "\n";
                continue;
            }
            // Every step the learner finished (the course waited for a key after it) is saved.
            // A learner whose course said nothing since the last kill has reached nothing new.
            const std::size_t reached =
                learner.waited ? ref.step_at(learner.confirmed) : learner.saved_step.value_or(0);
            const bool reached_any = learner.waited || learner.saved_step;
            learner.waited = false;
            const std::string who = learner.name + ": ";
            if (!saved[i]) {
                if (reached_any)
                    problems += who + "no progress saved, but step " + std::to_string(reached + 1) +
                                " had been reached\n";
                learner.sent = learner.confirmed = 0;
                continue;
            }
            const SavedProgress& row = *saved[i];
            if (row.step >= ref.steps.size()) {
                problems += who + "saved at step " + std::to_string(row.step + 1) +
                            ", which the course does not have\n";
                continue;
            }
            if (row.step < reached)
                problems += who + "saved at step " + std::to_string(row.step + 1) +
                            " though the course had waited for a key in step " +
                            std::to_string(reached + 1) + "\n";
            if (learner.saved_step && row.step < *learner.saved_step)
                problems += who + "the progress went back from step " +
                            std::to_string(*learner.saved_step + 1) + " to step " +
                            std::to_string(row.step + 1) + "\n";
            const StepBoundary& expected = ref.steps[row.step];
            if (row.finished != expected.finished)
                problems += who + "step " + std::to_string(row.step + 1) + " saved as " +
                            (row.finished ? "" : "not ") + "finished\n";
            if (row.state != expected.state)
                problems +=
                    who + "the course state saved at step " + std::to_string(row.step + 1) +
                    " is not that of an uninterrupted run there:\n  saved:    " + row.state +
                    "\n  expected: " + expected.state + "\n";
            // The run goes on from the saved step, with the keys it starts with.
            if (learner.confirmed > expected.keys) ++steps_cut_short;
            learner.saved_step = row.step;
            learner.sent = learner.confirmed = expected.keys;
            learner.finished = row.finished;
        }
        return problems;
    }

    // The ids in the page's list of printouts (/api/printouts: objects with an "id").
    static std::vector<std::string> listed_printout_ids(const std::string& json) {
        std::vector<std::string> ids;
        const std::string key = "\"id\": \"";
        for (std::size_t at = json.find(key); at != std::string::npos;
             at = json.find(key, at + 1)) {
            const std::size_t begin = at + key.size(), end = json.find('"', begin);
            if (end == std::string::npos) break;
            ids.push_back(json.substr(begin, end - begin));
        }
        return ids;
    }

    // After a restart, before the learners' pages connect: each learner signs in again when
    // their sign-in did not survive, and every printout their page was told about or lists
    // is served as a whole PDF, the same each time.
    std::string check_restarted(const test_support::WebAddress& address,
                                std::vector<Learner>& learners) {
        std::string problems;
        for (Learner& learner : learners) {
            test_support::HttpRequest me;
            me.target = "/api/me";
            me.cookie = learner.cookie;
            if (learner.cookie.empty() || test_support::http_request(address, me).status != 200) {
                const auto answer = test_support::sign_in(address, learner.name, learner.password);
                if (answer.status != 200) {
                    problems += learner.name + ": the sign-in failed (HTTP " +
                                std::to_string(answer.status) + ") " + answer.body + "\n";
                    continue;
                }
                learner.cookie = test_support::cookie_value(answer.cookie);
            }
            // A printout kept just before a kill may never have been announced to the page;
            // the page lists it all the same (it asks for the list when it opens), so it
            // counts from now on as one the learner was given.
            test_support::HttpRequest list;
            list.target = "/api/printouts";
            list.cookie = learner.cookie;
            const auto listed = test_support::http_request(address, list);
            if (listed.status != 200)
                problems += learner.name + ": the list of printouts failed (HTTP " +
                            std::to_string(listed.status) + ")\n";
            for (const std::string& id : listed_printout_ids(listed.body))
                learner.printouts.insert(id);
            for (const std::string& id : learner.printouts) {
                test_support::HttpRequest get;
                get.target = "/printouts/" + id + ".pdf";
                get.cookie = learner.cookie;
                const auto answer = test_support::http_request(address, get);
                if (answer.status != 200) {
                    problems += learner.name + ": printout " + id +
                                " was announced but is not kept (HTTP " +
                                std::to_string(answer.status) + ")\n";
                    continue;
                }
                std::string why = SqliteBackend::pdf_problem(answer.body);
                const auto known = learner.pdf_bytes.find(id);
                if (why.empty() && known == learner.pdf_bytes.end()) {
                    // The first time: the PDF reader takes it as a whole document.
                    const auto file = dir.write("printout-" + id + ".pdf", answer.body);
                    try {
                        if (test_support::pdf_info_field(file, "Pages").empty())
                            why = "pdfinfo finds no pages";
                    } catch (const std::exception& error) {
                        why = error.what();
                    }
                    std::filesystem::remove(file);
                    if (why.empty()) learner.pdf_bytes[id] = answer.body.size();
                } else if (why.empty() && known->second != answer.body.size()) {
                    why = "it changed size from " + std::to_string(known->second) + " to " +
                          std::to_string(answer.body.size()) + " bytes";
                }
                if (!why.empty()) problems += learner.name + ": printout " + id + ": " + why + "\n";
            }
        }
        return problems;
    }

    test_support::TempDir dir;
    int steps_cut_short = 0;
};

TEST_P(RandomKills, EveryFinishedStepAndPrintoutSurvivesEachKill) {
    const Reference& ref = reference();
    ASSERT_GT(ref.steps.size(), 10u);
    std::unique_ptr<Backend> backend = make_backend();

    unsigned seed = std::random_device{}();
    if (const char* given = std::getenv("COURSE_KILL_SEED")) seed = std::stoul(given);
    std::cout << "[ seed     ] COURSE_KILL_SEED=" << seed << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);

    std::vector<Learner> learners(kLearners);
    for (int i = 0; i < kLearners; ++i) {
        Learner& learner = learners[static_cast<std::size_t>(i)];
        learner.name = "learner-" + std::to_string(i + 1);
        learner.password = "password-" + std::to_string(i + 1);
        backend->add_learner(
            learner.name, server::hash_password(learner.password, server::HashStrength::minimum));
    }
    const std::size_t total_keys = ref.keys.size() * learners.size();

    int kills = 0;
    for (int start = 0;; ++start) {
        ASSERT_LT(start, 200) << "the learners have not finished after 200 restarts";
        const bool all_finished = std::all_of(learners.begin(), learners.end(),
                                              [](const Learner& l) { return l.finished; });
        test_support::ServeProcess server = serve(backend->db(), dir.path(), start);
        const unsigned short port = server.port();
        ASSERT_NE(port, 0) << "the server did not start (start " << start << "):\n" << server.log();
        const test_support::WebAddress address{"127.0.0.1", port};
        {
            const std::string problems = check_restarted(address, learners);
            ASSERT_TRUE(problems.empty()) << "after kill " << kills << ":\n" << problems;
        }
        if (all_finished) break;

        // The kill comes after a random amount of typing (key waits the pages saw since the
        // restart, drawn so that the kills planned spread over the keys still to be typed) and
        // a random few milliseconds more. Typing, not time: steps that sound tones take real
        // time however fast the learners type.
        std::size_t confirmed_before = 0;
        for (const Learner& learner : learners) confirmed_before += learner.confirmed;
        const double each =
            static_cast<double>(total_keys - confirmed_before) / std::max(1, kPlannedKills - kills);
        const auto typing = static_cast<std::size_t>(
            each * std::uniform_real_distribution<double>(0.0, 2.0)(random));
        const auto after =
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 30)(random));
        std::atomic<bool> killing = false;
        std::atomic<std::size_t> taken = 0;
        std::atomic<int> done = 0;
        std::vector<std::thread> typists;
        for (Learner& learner : learners)
            if (!learner.finished)
                typists.emplace_back([&, address] {
                    type(learner, address, ref, killing, taken);
                    ++done;
                });
        const auto started = Clock::now();
        while (taken < typing && done < static_cast<int>(typists.size()) &&
               Clock::now() - started < kStalled)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(after);
        killing = true;
        server.kill();
        ++kills;
        for (auto& typist : typists) typist.join();

        std::string failures;
        for (const Learner& learner : learners)
            if (!learner.failure.empty()) failures += learner.failure + "\n";
        ASSERT_TRUE(failures.empty()) << "before kill " << kills << ":\n"
                                      << failures << "The server's log:\n"
                                      << server.log();
        const std::string problems = check_stopped(*backend, learners, ref);
        ASSERT_TRUE(problems.empty()) << "after kill " << kills << " (" << taken << " keys and "
                                      << after.count() << " ms after the restart):\n"
                                      << problems << "The server's log:\n"
                                      << server.log();
    }
    EXPECT_GE(kills, kLeastKills) << "the learners finished before enough kills";
    ASSERT_GT(ref.print_jobs, 0);
    std::size_t printouts = 0;
    for (const Learner& learner : learners) {
        EXPECT_TRUE(learner.finished) << learner.name;
        // Each printout of the course at least once (a step cut short prints again).
        EXPECT_GE(learner.printouts.size(), static_cast<std::size_t>(ref.print_jobs))
            << learner.name;
        printouts += learner.printouts.size();
    }
    std::cout << "[ kills    ] " << kills << " kills; " << steps_cut_short
              << " steps in progress cut short and typed again; " << printouts
              << " printouts checked after every later kill" << std::endl;
}

// PostgreSQL is there when the server takes a postgresql:// database (see CMakeLists.txt).
const Kind kKinds[] = {Kind::sqlite,
#ifdef COURSE_KILLS_POSTGRESQL
                       Kind::postgresql
#endif
};
INSTANTIATE_TEST_SUITE_P(Databases, RandomKills, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::sqlite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
