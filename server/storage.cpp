/*
 * Keeps accounts, course progress, printouts and assignments in one SQLite file, over a single
 * connection that the constructor opens, tests for a lock and brings up to the current schema. The
 * public calls then follow one pattern: take mutex_, prepare a Statement, bind, step, and turn the
 * outcome into rows, a bool or nullopt. An SQLite error goes to fail(), which throws a
 * StorageError naming the file. Course states pass through encode_course_state on the way in and
 * decode_course_state on the way out, so a damaged state shows up while a row is being read.
 */
#include "server/storage.h"

#include <sodium.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>

#include "server/state_codec.h"

namespace server {
namespace {

// Raising this needs a matching upgrade branch in the constructor. With 4 here and "3" stored, a
// database would otherwise be refused as made by another version.
constexpr int kSchemaVersion = 3;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS learners(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    role TEXT NOT NULL DEFAULT 'learner' CHECK(role IN ('learner', 'trainer')),
    created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')));
CREATE TABLE IF NOT EXISTS progress(
    learner INTEGER NOT NULL REFERENCES learners(id) ON DELETE CASCADE,
    course TEXT NOT NULL,
    step INTEGER NOT NULL,
    finished INTEGER NOT NULL,
    open_text BLOB NOT NULL,
    state BLOB NOT NULL,
    screen BLOB NOT NULL DEFAULT x'',
    saved TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    PRIMARY KEY(learner, course));
CREATE TABLE IF NOT EXISTS printouts(
    id TEXT PRIMARY KEY,
    learner INTEGER NOT NULL REFERENCES learners(id) ON DELETE CASCADE,
    course TEXT NOT NULL,
    created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    pdf BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS printouts_of_learner ON printouts(learner, created);
CREATE TABLE IF NOT EXISTS assignments(
    learner INTEGER NOT NULL REFERENCES learners(id) ON DELETE CASCADE,
    course TEXT NOT NULL,
    assigned TEXT NOT NULL,
    PRIMARY KEY(learner, course));
)sql";

// One prepared statement, finalised when it goes out of scope.
class Statement {
  public:
    // A failed prepare leaves stmt_ null instead of throwing; callers test ok() before they bind,
    // and report through fail().
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    // Parameters count from 1, while the columns read by integer() and text() count from 0. Each
    // bind returns the statement so that calls can be chained up to step().
    Statement& bind(int i, std::int64_t value) {
        sqlite3_bind_int64(stmt_, i, value);
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary such as utc_now() may be
    // gone before step() runs.
    Statement& bind(int i, const std::string& text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Stores the bytes as a BLOB, for data that is not UTF-8 text, such as a PDF or an encoded
    // course state.
    Statement& bind_blob(int i, const std::string& bytes) {
        sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(stmt_); }
    std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
    // Serves both TEXT and BLOB columns; the explicit length keeps embedded zero bytes. SQLite
    // gives a null pointer for NULL and for an empty blob, and both come back as an empty string.
    // progress_overview relies on this to spot a learner without progress.
    std::string text(int column) {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return data ? std::string(data,
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                    : std::string();
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Extended codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xFF is 5, SQLITE_BUSY.
bool busy(int code) { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; }

}  // namespace

// An environment variable that is set but empty counts as unset. XDG_DATA_HOME=/data gives
// /data/course/server.db; without it, HOME gives ~/.local/share/course/server.db; with neither,
// the file lands in the system's temporary directory.
std::filesystem::path default_database_file() {
    std::filesystem::path base;
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home)
        base = data_home;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    return base / "course" / "server.db";
}

// These words are what the role column stores: they must agree with its CHECK in the schema and
// with the comparison in learner_row.
const char* role_name(Role role) { return role == Role::trainer ? "trainer" : "learner"; }

// Returns two digits per byte, so 16 bytes give 32 digits. sodium_init may be called repeatedly:
// it returns 1 when the library is already running, and only a negative result is a failure.
std::string random_hex(std::size_t bytes) {
    if (sodium_init() < 0) throw std::runtime_error("the random source (libsodium) cannot start");
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex also writes a terminating zero, hence the extra place, which pop_back removes
    // again: 16 bytes need 33 characters, of which 32 stay.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                   raw.size());
    hex.pop_back();
    sodium_memzero(raw.data(), raw.size());
    return hex;
}

// Either leaves a usable database at the current schema or throws with the connection closed. The
// destructor does not run for an object whose constructor threw, so each failure path closes db_
// itself.
Storage::Storage(const std::filesystem::path& file, int busy_ms) : file_(file) {
    std::error_code ec;
    // A bare file name such as server.db has no parent directory: the step is skipped and ec stays
    // clear.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        throw StorageError("cannot create the directory " + file.parent_path().string() +
                           " for the database: " + ec.message() +
                           "; choose another place with --db PATH");
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use db_ at
    // once; mutex_ in the public calls sees to that.
    const int opened =
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed. Without a handle, the text comes from the result code alone.
        const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(opened);
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError("cannot open the database " + file.string() + ": " + why +
                           "; check the file and its directory, or choose another with --db PATH");
    }
    // Set before the first statement, so that the lock test below waits up to busy_ms before it
    // reports a busy database.
    sqlite3_busy_timeout(db_, busy_ms);
    try {
        // A write at once tells a database locked by another program from one that is free.
        exec("BEGIN IMMEDIATE");
        exec("COMMIT");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
        // Table creation, upgrade and version number share one transaction, so a failure halfway
        // leaves the file at its former schema. IMMEDIATE takes the write lock up front, so two
        // programs opening the same file cannot both upgrade it.
        exec("BEGIN IMMEDIATE");
        exec(kSchema);
        std::optional<std::string> version;
        {
            // A new database has no such row yet, and version stays empty. The inner block
            // finalises the query before the schema is altered or the transaction ends.
            Statement query(db_, "SELECT value FROM meta WHERE key='schema'");
            if (query.ok() && query.step() == SQLITE_ROW) version = query.text(0);
        }
        if (version == "1" || version == "2") {
            // The first schema kept no screen: such progress starts its step on a blank
            // screen, as a progress file of the first format does. The first two knew only
            // learners: everyone in them stays a learner.
            if (version == "1")
                exec("ALTER TABLE progress ADD COLUMN screen BLOB NOT NULL DEFAULT x''");
            // Both old versions need this column. Version 2 has screen already, and adding it
            // again would fail as a duplicate column.
            exec(
                "ALTER TABLE learners ADD COLUMN role TEXT NOT NULL DEFAULT 'learner' "
                "CHECK(role IN ('learner', 'trainer'))");
            exec(("UPDATE meta SET value = '" + std::to_string(kSchemaVersion) +
                  "' WHERE key = 'schema'")
                     .c_str());
        } else if (version && *version != std::to_string(kSchemaVersion)) {
            // Undoes the tables kSchema may just have added, so a database of another version is
            // left as it was found.
            exec("ROLLBACK");
            throw StorageError("the database " + file.string() +
                               " was made by another version of `course` (schema " + *version +
                               "); choose another with --db PATH");
        }
        // Writes the version into a new database; where the row exists already, OR IGNORE leaves
        // it alone.
        exec(("INSERT OR IGNORE INTO meta(key, value) VALUES('schema', '" +
              std::to_string(kSchemaVersion) + "')")
                 .c_str());
        exec("COMMIT");
    } catch (...) {
        // Closing the connection also rolls back a transaction still open.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Storage::~Storage() { sqlite3_close(db_); }

// Reads the connection's most recent error, so it has to be called before another SQLite call on
// db_ replaces it. It takes no lock itself: the public calls already hold mutex_ when they get
// here.
void Storage::fail(const std::string& what) {
    const int code = sqlite3_extended_errcode(db_);
    if (busy(code))
        throw StorageError("the database " + file_.string() + " is locked by another program (" +
                           what + "); end that program or choose another database with --db PATH");
    throw StorageError("the database " + file_.string() + ": " + what + ": " + sqlite3_errmsg(db_));
}

void Storage::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before sqlite3_free, since fail() throws and would leave no chance to release the
        // message afterwards.
        const std::string why = message ? message : "";
        sqlite3_free(message);
        fail(why.empty() ? "a statement failed" : why);
    }
}

// Returns the new account's id. The UNIQUE constraint on name decides whether the name is free, so
// no separate lookup is needed and another program cannot slip in between check and insert.
std::int64_t Storage::add_learner(const std::string& name, const std::string& password_hash,
                                  Role role) {
    std::lock_guard lock(mutex_);
    Statement insert(db_, "INSERT INTO learners(name, password_hash, role) VALUES(?, ?, ?)");
    if (!insert.ok()) fail("cannot add a learner");
    const int code = insert.bind(1, name).bind(2, password_hash).bind(3, role_name(role)).step();
    // The mask accepts the extended form as well: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 &
    // 0xFF is 19, SQLITE_CONSTRAINT.
    if ((code & 0xFF) == SQLITE_CONSTRAINT)
        throw StorageError("the name \"" + name + "\" is taken already");
    if (code != SQLITE_DONE) fail("cannot add the learner");
    // id is an INTEGER PRIMARY KEY and so the rowid itself. The lock is still held, so no other
    // thread's insert can change the value first.
    return sqlite3_last_insert_rowid(db_);
}

namespace {
// Expects the columns id, name, password_hash, created, role in that order; the three queries that
// use it must keep to it. A role other than "trainer" reads as a learner.
Learner learner_row(Statement& row) {
    return Learner{row.integer(0), row.text(1), row.text(2), row.text(3),
                   row.text(4) == "trainer" ? Role::trainer : Role::learner};
}
}  // namespace

// The name is UNIQUE, so a single step settles it: a row is the account, SQLITE_DONE means there
// is none, and other codes are errors.
std::optional<Learner> Storage::learner(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement query(db_,
                    "SELECT id, name, password_hash, created, role FROM learners WHERE name = ?");
    if (!query.ok()) fail("cannot read the learners");
    const int code = query.bind(1, name).step();
    if (code == SQLITE_ROW) return learner_row(query);
    if (code != SQLITE_DONE) fail("cannot read the learners");
    return std::nullopt;
}

std::optional<Learner> Storage::learner(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Statement query(db_,
                    "SELECT id, name, password_hash, created, role FROM learners WHERE id = ?");
    if (!query.ok()) fail("cannot read the learners");
    const int code = query.bind(1, id).step();
    if (code == SQLITE_ROW) return learner_row(query);
    if (code != SQLITE_DONE) fail("cannot read the learners");
    return std::nullopt;
}

// The loop ends on the first code that is not a row. Checking for SQLITE_DONE afterwards keeps an
// error halfway from passing as a shorter list.
std::vector<Learner> Storage::learners() {
    std::lock_guard lock(mutex_);
    Statement query(db_,
                    "SELECT id, name, password_hash, created, role FROM learners ORDER BY name");
    if (!query.ok()) fail("cannot read the learners");
    std::vector<Learner> all;
    int code;
    while ((code = query.step()) == SQLITE_ROW) all.push_back(learner_row(query));
    if (code != SQLITE_DONE) fail("cannot read the learners");
    return all;
}

// False when no account has the name. SQLite counts matched rows, so storing the same hash again
// still returns true.
bool Storage::set_password_hash(const std::string& name, const std::string& password_hash) {
    std::lock_guard lock(mutex_);
    Statement update(db_, "UPDATE learners SET password_hash = ? WHERE name = ?");
    if (!update.ok() || update.bind(1, password_hash).bind(2, name).step() != SQLITE_DONE)
        fail("cannot change the password");
    return sqlite3_changes(db_) == 1;
}

// The foreign keys delete the learner's progress, printouts and assignments along with the
// account. sqlite3_changes leaves such cascaded rows out, so a learner with five printouts still
// counts as 1.
bool Storage::remove_learner(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement remove(db_, "DELETE FROM learners WHERE name = ?");
    if (!remove.ok() || remove.bind(1, name).step() != SQLITE_DONE)
        fail("cannot remove the learner");
    return sqlite3_changes(db_) == 1;
}

// Keeps one row per learner and course: the first save inserts it, later ones overwrite it. As a
// single statement it is its own transaction, so a crash leaves either the old progress or the
// new, not a mixture.
void Storage::save_progress(std::int64_t learner, const driver::Progress& progress) {
    std::lock_guard lock(mutex_);
    // The insert leaves out saved and gets the column's default; the update has to set it, or the
    // row would keep the time of its first save.
    Statement upsert(db_,
                     "INSERT INTO progress(learner, course, step, finished, open_text, state, "
                     "screen) VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(learner, course) DO UPDATE "
                     "SET step = excluded.step, finished = excluded.finished, "
                     "open_text = excluded.open_text, state = excluded.state, "
                     "screen = excluded.screen, "
                     "saved = strftime('%Y-%m-%dT%H:%M:%SZ', 'now')");
    if (!upsert.ok()) fail("cannot save the learner's progress");
    upsert.bind(1, learner)
        .bind(2, progress.course)
        .bind(3, static_cast<std::int64_t>(progress.step))
        .bind(4, progress.finished ? 1 : 0)
        .bind_blob(5, progress.open_text)
        .bind_blob(6, encode_course_state(progress.state))
        .bind_blob(7, std::string(progress.screen.begin(), progress.screen.end()));
    if (upsert.step() != SQLITE_DONE) fail("cannot save the learner's progress");
}

namespace {
// Expects the columns course, step, finished, open_text, state, screen in that order.
// decode_course_state throws on a damaged state, and the exception passes through load_progress
// and progress_of to their callers.
driver::Progress progress_row(Statement& row) {
    driver::Progress progress;
    progress.course = row.text(0);
    // A negative step would turn into a huge unsigned number: -1 is read as 0 instead.
    progress.step = static_cast<std::size_t>(std::max<std::int64_t>(0, row.integer(1)));
    progress.finished = row.integer(2) != 0;
    progress.open_text = row.text(3);
    progress.state = decode_course_state(row.text(4));
    const std::string screen = row.text(5);
    progress.screen.assign(screen.begin(), screen.end());
    return progress;
}
}  // namespace

// nullopt means that nothing is saved for this course; a saved state that cannot be decoded throws
// instead.
std::optional<driver::Progress> Storage::load_progress(std::int64_t learner,
                                                       const std::string& course) {
    std::lock_guard lock(mutex_);
    Statement query(db_,
                    "SELECT course, step, finished, open_text, state, screen FROM progress "
                    "WHERE learner = ? AND course = ?");
    if (!query.ok()) fail("cannot read the learner's progress");
    const int code = query.bind(1, learner).bind(2, course).step();
    if (code == SQLITE_ROW) return progress_row(query);
    if (code != SQLITE_DONE) fail("cannot read the learner's progress");
    return std::nullopt;
}

// One undecodable state makes the whole call throw, unlike progress_overview, which records the
// problem and goes on.
std::vector<driver::Progress> Storage::progress_of(std::int64_t learner) {
    std::lock_guard lock(mutex_);
    Statement query(db_,
                    "SELECT course, step, finished, open_text, state, screen FROM progress "
                    "WHERE learner = ? ORDER BY course");
    if (!query.ok()) fail("cannot read the learner's progress");
    query.bind(1, learner);
    std::vector<driver::Progress> all;
    int code;
    while ((code = query.step()) == SQLITE_ROW) all.push_back(progress_row(query));
    if (code != SQLITE_DONE) fail("cannot read the learner's progress");
    return all;
}

// The LEFT JOIN keeps learners without progress, giving them one row whose progress columns are
// NULL. The role condition holds in both forms, so the id of a trainer yields an empty list. The
// screen is not selected and stays at its default.
std::vector<ProgressOverview> Storage::progress_overview(std::optional<std::int64_t> only) {
    std::lock_guard lock(mutex_);
    Statement query(db_,
                    only ? "SELECT learners.id, learners.name, progress.course, progress.step, "
                           "progress.finished, progress.open_text, progress.state, progress.saved "
                           "FROM learners LEFT JOIN progress ON progress.learner = learners.id "
                           "WHERE learners.role = 'learner' AND learners.id = ? "
                           "ORDER BY learners.name, progress.course"
                         : "SELECT learners.id, learners.name, progress.course, progress.step, "
                           "progress.finished, progress.open_text, progress.state, progress.saved "
                           "FROM learners LEFT JOIN progress ON progress.learner = learners.id "
                           "WHERE learners.role = 'learner' "
                           "ORDER BY learners.name, progress.course");
    if (!query.ok()) fail("cannot read the learners' progress");
    // Only the first form of the query has a placeholder to bind.
    if (only) query.bind(1, *only);
    std::vector<ProgressOverview> all;
    int code;
    while ((code = query.step()) == SQLITE_ROW) {
        ProgressOverview entry;
        entry.learner = query.integer(0);
        entry.name = query.text(1);
        // The course is never empty in a progress row: an empty one is a learner without.
        if (const std::string course = query.text(2); !course.empty()) {
            // Filled from columns 3 to 6 by hand, since these rows have a different layout from
            // the one progress_row expects.
            driver::Progress progress;
            progress.course = course;
            progress.step = static_cast<std::size_t>(std::max<std::int64_t>(0, query.integer(3)));
            progress.finished = query.integer(4) != 0;
            progress.open_text = query.text(5);
            // A state that cannot be decoded must not hide the other learners. The exception comes
            // before the assignment, so state keeps its default while course, step and the rest
            // are still shown, with the reason in problem.
            try {
                progress.state = decode_course_state(query.text(6));
            } catch (const std::exception& e) {
                entry.problem = e.what();
            }
            entry.saved = query.text(7);
            entry.progress = std::move(progress);
        }
        all.push_back(std::move(entry));
    }
    if (code != SQLITE_DONE) fail("cannot read the learners' progress");
    return all;
}

// Deletes at most one row, since learner and course together are the primary key.
bool Storage::reset_progress(std::int64_t learner, const std::string& course) {
    std::lock_guard lock(mutex_);
    Statement remove(db_, "DELETE FROM progress WHERE learner = ? AND course = ?");
    if (!remove.ok() || remove.bind(1, learner).bind(2, course).step() != SQLITE_DONE)
        fail("cannot reset the learner's progress");
    return sqlite3_changes(db_) == 1;
}

// The random id is the printout's key and is returned so that the caller can ask for the PDF
// again; created comes from the column's default.
std::string Storage::add_printout(std::int64_t learner, const std::string& course,
                                  const std::string& pdf) {
    // Needs no database, so it is made before the lock is taken.
    const std::string id = random_hex(16);
    std::lock_guard lock(mutex_);
    Statement insert(db_, "INSERT INTO printouts(id, learner, course, pdf) VALUES(?, ?, ?, ?)");
    if (!insert.ok() ||
        insert.bind(1, id).bind(2, learner).bind(3, course).bind_blob(4, pdf).step() != SQLITE_DONE)
        fail("cannot keep the printout");
    return id;
}

// The learner is part of the condition, so another learner's printout gives nullopt, just as an
// unknown id does.
std::optional<std::string> Storage::printout(std::int64_t learner, const std::string& id) {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT pdf FROM printouts WHERE id = ? AND learner = ?");
    if (!query.ok()) fail("cannot read the printouts");
    const int code = query.bind(1, id).bind(2, learner).step();
    if (code == SQLITE_ROW) return query.text(0);
    if (code != SQLITE_DONE) fail("cannot read the printouts");
    return std::nullopt;
}

// Oldest first, with length(pdf) in place of the PDF itself, so listing does not load the
// documents. created has milliseconds, and rowid settles the order of printouts made in the same
// one.
std::vector<PrintoutInfo> Storage::printouts(std::int64_t learner) {
    std::lock_guard lock(mutex_);
    Statement query(db_,
                    "SELECT id, course, created, length(pdf) FROM printouts WHERE learner = ? "
                    "ORDER BY created, rowid");
    if (!query.ok()) fail("cannot read the printouts");
    query.bind(1, learner);
    std::vector<PrintoutInfo> all;
    int code;
    while ((code = query.step()) == SQLITE_ROW)
        all.push_back({query.text(0), query.text(1), query.text(2),
                       static_cast<std::size_t>(query.integer(3))});
    if (code != SQLITE_DONE) fail("cannot read the printouts");
    return all;
}

namespace {
// The time now as ISO 8601 UTC text ("2026-12-24T18:00:00Z").
std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // gmtime_r fills the caller's buffer, where gmtime would share a static one between threads.
    gmtime_r(&now, &parts);
    // The text takes 20 characters and a terminating zero.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}
}  // namespace

// A course assigned already is no error: DO NOTHING ends in SQLITE_DONE with 0 changes, so the
// result is false and the first assignment keeps its time. An unknown learner breaks the foreign
// key and throws.
bool Storage::assign_course(std::int64_t learner, const std::string& course) {
    std::lock_guard lock(mutex_);
    Statement insert(db_,
                     "INSERT INTO assignments(learner, course, assigned) VALUES(?, ?, ?) "
                     "ON CONFLICT(learner, course) DO NOTHING");
    if (!insert.ok() ||
        insert.bind(1, learner).bind(2, course).bind(3, utc_now()).step() != SQLITE_DONE)
        fail("cannot assign the course");
    return sqlite3_changes(db_) == 1;
}

// Touches the assignment alone; progress and printouts in the course stay.
bool Storage::unassign_course(std::int64_t learner, const std::string& course) {
    std::lock_guard lock(mutex_);
    Statement remove(db_, "DELETE FROM assignments WHERE learner = ? AND course = ?");
    if (!remove.ok() || remove.bind(1, learner).bind(2, course).step() != SQLITE_DONE)
        fail("cannot take the course back");
    return sqlite3_changes(db_) == 1;
}

// An empty list stands both for a learner without assignments and for an id that does not exist.
std::vector<std::string> Storage::assigned_courses(std::int64_t learner) {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT course FROM assignments WHERE learner = ? ORDER BY course");
    if (!query.ok()) fail("cannot read the assignments");
    query.bind(1, learner);
    std::vector<std::string> all;
    int code;
    while ((code = query.step()) == SQLITE_ROW) all.push_back(query.text(0));
    if (code != SQLITE_DONE) fail("cannot read the assignments");
    return all;
}

// Matches on the id alone, so the caller has to establish beforehand that the request comes from a
// trainer; for a learner's own request, printout() checks the owner.
std::optional<std::string> Storage::any_printout(const std::string& id) {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT pdf FROM printouts WHERE id = ?");
    if (!query.ok()) fail("cannot read the printouts");
    const int code = query.bind(1, id).step();
    if (code == SQLITE_ROW) return query.text(0);
    if (code != SQLITE_DONE) fail("cannot read the printouts");
    return std::nullopt;
}

}  // namespace server
