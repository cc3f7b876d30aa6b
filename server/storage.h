// The server's database (SQLite, one file, write-ahead log): learners, each learner's
// progress in each course, their printouts and the courses they are assigned to. One connection,
// used from every thread under one lock; each write is one transaction, so a server that is killed
// loses nothing but the step in progress.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/progress.h"

struct sqlite3;

namespace server {

// The database cannot be opened, is locked by another program, or a statement failed. The
// message names the file and says what to do.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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

class Storage {
  public:
    // Opens (creating when needed) the database. Throws StorageError when the file cannot be
    // opened or another program holds it locked for longer than `busy_ms`.
    explicit Storage(const std::filesystem::path& file, int busy_ms = 2000);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Accounts, learners' and trainers' (one name space). add_learner throws StorageError when
    // the name is taken.
    std::int64_t add_learner(const std::string& name, const std::string& password_hash,
                             Role role = Role::learner);
    std::optional<Learner> learner(const std::string& name);
    std::optional<Learner> learner(std::int64_t id);
    std::vector<Learner> learners();
    bool set_password_hash(const std::string& name, const std::string& password_hash);
    // Removes the learner with their progress and printouts; false when there is none.
    bool remove_learner(const std::string& name);

    // Progress of one learner in one course (the course's id, as the progress file names it).
    void save_progress(std::int64_t learner, const driver::Progress& progress);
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

  private:
    void exec(const char* sql);
    [[noreturn]] void fail(const std::string& what);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

// The default database: $XDG_DATA_HOME/course/server.db (~/.local/share/course/server.db).
std::filesystem::path default_database_file();

// 32 random hex digits (128 bits from the system's random source).
std::string random_hex(std::size_t bytes);

}  // namespace server
