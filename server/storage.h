// The server's database: learners, each learner's progress in each course, their printouts,
// the courses they are assigned to, who is signed in, and which server runs each learner's
// session. SQLite (one file, write-ahead log) by default, or PostgreSQL when several servers
// share it (server/database.h). Each call is one transaction, so a server that is killed loses
// nothing but the step in progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/progress.h"
#include "server/database.h"

namespace server {

// Who an account is: a learner runs courses; a trainer follows the learners.
enum class Role { learner, trainer };
const char* role_name(Role role);  // "learner", "trainer"

struct Learner {
    std::int64_t id = 0;
    std::string name;
    std::string password_hash;  // argon2id, in libsodium's string form
    std::string created;        // UTC, ISO 8601
    Role role = Role::learner;
};

// One learner's progress in one course, as the trainer's pages show it.
struct ProgressOverview {
    std::int64_t learner = 0;
    std::string name;
    // None: the learner has not started a course. Its screen is left out.
    std::optional<driver::Progress> progress;
    std::string saved;    // UTC, ISO 8601: when the progress was last saved
    std::string problem;  // why the saved course state cannot be read (it is then the default)
};

struct PrintoutInfo {
    std::string id;  // random, 32 hex digits
    std::string course;
    std::string created;
    std::size_t bytes = 0;
};

// A sign-in as the database keeps it: under the hash of its token, never the token.
struct StoredSignIn {
    std::int64_t learner = 0;
    std::string credential;  // the stamp of the password it was made with
    std::string created;     // UTC, ISO 8601
    std::string last_used;
};

// The right of one server to run a learner's session: whoever took it last holds it, and the
// generation goes up at each taking, so that a server that lost it can tell.
struct SessionLease {
    std::string instance;
    std::int64_t generation = 0;
};

struct LeaseHolder {
    std::string instance;
    std::int64_t generation = 0;
    std::string heartbeat;  // UTC, ISO 8601: when the holder last said it runs the session
};

class Storage {
  public:
    // Opens (creating when needed) the database: a file path (SQLite), or a postgresql:// or
    // postgres:// URL. Throws StorageError when the file cannot be opened, another program
    // holds it locked for longer than `busy_ms`, or the PostgreSQL server cannot be reached.
    // `connections`: the most connections to PostgreSQL at once.
    explicit Storage(const std::filesystem::path& target, int busy_ms = 2000,
                     std::size_t connections = db::kConnections);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // The database as messages name it: the file, or the URL without its password.
    const std::string& name() const { return db_->name(); }
    db::Dialect dialect() const { return db_->dialect(); }

    // Accounts, learners' and trainers' (one name space). add_learner throws StorageError when
    // the name is taken.
    std::int64_t add_learner(const std::string& name, const std::string& password_hash,
                             Role role = Role::learner);
    std::optional<Learner> learner(const std::string& name);
    std::optional<Learner> learner(std::int64_t id);
    std::vector<Learner> learners();
    // Also ends every sign-in of the account.
    bool set_password_hash(const std::string& name, const std::string& password_hash);
    // Removes the learner with their progress and printouts; false when there is none.
    bool remove_learner(const std::string& name);

    // Progress of one learner in one course (the course's id, as the progress file names it).
    void save_progress(std::int64_t learner, const driver::Progress& progress);
    // The same, only while `lease` is still the learner's: false (and nothing written) once
    // another server has taken the session.
    bool save_progress(std::int64_t learner, const driver::Progress& progress,
                       const SessionLease& lease, const std::string& now);
    std::optional<driver::Progress> load_progress(std::int64_t learner, const std::string& course);
    std::vector<driver::Progress> progress_of(std::int64_t learner);
    // Every learner (trainers left out) with each course they have progress in, by name and
    // course; a learner without progress has one entry without it. Given a learner's id:
    // that learner's entries alone.
    std::vector<ProgressOverview> progress_overview(std::optional<std::int64_t> only = {});
    // Removes a learner's progress in a course (their printouts stay); false when there was
    // none.
    bool reset_progress(std::int64_t learner, const std::string& course);

    // Printouts: the PDF of a print job. A printout is found only with its own learner's id.
    std::string add_printout(std::int64_t learner, const std::string& course,
                             const std::string& pdf);
    std::optional<std::string> printout(std::int64_t learner, const std::string& id);
    std::vector<PrintoutInfo> printouts(std::int64_t learner);
    // Any learner's printout, for a trainer.
    std::optional<std::string> any_printout(const std::string& id);

    // The courses a learner is assigned to, by course id. assign_course is false when the
    // learner had that course already, unassign_course when they did not have it.
    bool assign_course(std::int64_t learner, const std::string& course);
    bool unassign_course(std::int64_t learner, const std::string& course);
    std::vector<std::string> assigned_courses(std::int64_t learner);

    // Sign-ins, by the hash of their token (times are UTC, ISO 8601).
    void add_sign_in(const std::string& key, const StoredSignIn& sign_in);
    std::optional<StoredSignIn> sign_in(const std::string& key);
    void touch_sign_in(const std::string& key, const std::string& now);
    void remove_sign_in(const std::string& key);
    // Removes the sign-ins last used before `idle_before` or made before `made_before`.
    void remove_sign_ins_before(const std::string& idle_before, const std::string& made_before);

    // The running session of a learner: `take_session` takes it for `instance` (from whoever
    // held it) and returns the new generation; `keep_session` says the holder still runs it
    // (false when another has taken it); `release_session` lets it go at the session's end.
    SessionLease take_session(std::int64_t learner, const std::string& instance,
                              const std::string& now);
    bool keep_session(std::int64_t learner, const SessionLease& lease, const std::string& now);
    // keep_session for many sessions in one transaction; the learners whose lease was taken.
    std::vector<std::int64_t> keep_sessions(
        const std::vector<std::pair<std::int64_t, SessionLease>>& sessions, const std::string& now);
    void release_session(std::int64_t learner, const SessionLease& lease);
    std::optional<LeaseHolder> session_holder(std::int64_t learner);

  private:
    // Runs `work` as one transaction; a failure becomes a StorageError that names the
    // database, says what could not be done (`what`) and what to do.
    void run(const char* what, const db::Work& work);
    // The same for a write that may share its transaction with others made at the same
    // moment (storage.cpp says when).
    void write_together(const char* what, const db::Work& work);
    [[noreturn]] void fail(const char* what, const db::Error& error);

    std::unique_ptr<db::Database> db_;
    struct WriteQueue;  // the writes waiting to be written together
    std::unique_ptr<WriteQueue> writes_;
};

// The default database: $XDG_DATA_HOME/course/server.db (~/.local/share/course/server.db).
std::filesystem::path default_database_file();

// The time now, UTC, ISO 8601 with microseconds: 2026-12-24T18:30:00.123456Z. Times from one
// process always go up, so rows stamped with them keep the order they were made in.
std::string utc_now();
std::string utc_text(std::chrono::system_clock::time_point time);

// 32 random hex digits (128 bits from the system's random source).
std::string random_hex(std::size_t bytes);

}  // namespace server
