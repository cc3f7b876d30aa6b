/*
 * Runs SQL with ? placeholders on SQLite or PostgreSQL behind one interface and hands rows back as
 * optional strings. open() picks the back end from the target. Callers pass their work to
 * transaction(), which lends it a connection, commits when the work returns and rolls back when it
 * throws. SQLite has a single connection behind a mutex; PostgreSQL has a pool of them and repeats
 * the work after a passing failure, so work must bear being run more than once. A failed statement
 * throws Error with its kind of failure, and a database that cannot be opened throws StorageError.
 */
#include "server/database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace server::db {

// NULL reads as an empty string, so this cannot tell the two apart. The empty string is static
// because a reference to it is returned. A column out of range throws from at().
const std::string& Row::text(std::size_t column) const {
    static const std::string empty;
    const auto& value = columns_.at(column);
    return value ? *value : empty;
}

// NULL reads as 0. Anything else must be a whole number from end to end: "12" gives 12, while
// "12a", an empty string or a number too big for 64 bits throws. The message counts columns from
// 1.
std::int64_t Row::integer(std::size_t column) const {
    const auto& value = columns_.at(column);
    if (!value) return 0;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
    if (error != std::errc() || end != value->data() + value->size())
        throw Error(Failure::other, "column " + std::to_string(column + 1) +
                                        " holds no whole number (\"" + value->substr(0, 20) +
                                        "\")");
    return number;
}

// The statement runs to its end and all its rows are fetched before the first is kept, so a query
// that matches many rows still costs as much as run().
std::optional<Row> Connection::first(std::string_view sql, const std::vector<Value>& parameters) {
    Result result = run(sql, parameters);
    if (result.rows.empty()) return std::nullopt;
    return std::move(result.rows.front());
}

bool is_url(std::string_view target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string without_password(std::string_view url) {
    std::string text(url);
    // user:password@host
    const auto scheme = text.find("://");
    if (scheme != std::string::npos) {
        const auto start = scheme + 3;
        const auto end = text.find_first_of("/?", start);
        // Takes the last @ before the path or query, so that a password with an @ in it is cut as
        // a whole and an @ in the query is not mistaken for the end of the password.
        const auto at = text.rfind('@', end == std::string::npos ? text.size() : end);
        if (at != std::string::npos && at >= start) {
            const auto colon = text.find(':', start);
            if (colon != std::string::npos && colon < at) text.erase(colon, at - colon);
        }
    }
    // ?password=... or &password=...
    for (std::size_t from = 0;;) {
        const auto at = text.find("password=", from);
        if (at == std::string::npos) break;
        from = at + 9;
        if (at == 0 || (text[at - 1] != '?' && text[at - 1] != '&')) continue;
        const auto end = text.find('&', at);
        const std::size_t cut_from = at - 1;
        const std::size_t cut_to = end == std::string::npos ? text.size() : end;
        // Keeps the '?' when the password came first and more follows.
        if (text[cut_from] == '?' && end != std::string::npos)
            text.erase(at, cut_to + 1 - at);
        else
            text.erase(cut_from, cut_to - cut_from);
        // The rest of the text has moved up to the cut, so the search goes on from there. This
        // also finds a repeat: "?password=x&password=y" first becomes "?password=y" and then
        // nothing.
        from = cut_from;
    }
    return text;
}

// PostgreSQL wants numbered parameters where SQLite takes plain question marks. Text in single or
// double quotes is left alone: a = ? AND b = '?' AND c = ? becomes a = $1 AND b = '?' AND c = $2.
// Comments in the SQL are not recognised, so a question mark or a lone quote in one would upset
// the count.
std::string numbered_placeholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int number = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;  // a doubled quote opens it again at once
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + std::to_string(++number);
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// ---- SQLite: one connection for the server, used by one thread at a time under a lock.

class SqliteConnection final : public Connection {
  public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    // The statements go first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    ~SqliteConnection() override {
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    Dialect dialect() const override { return Dialect::sqlite; }

    Result run(std::string_view sql, const std::vector<Value>& parameters) override {
        // The statement comes from the cache and is used again by later calls. The guard below
        // resets it on every way out, exceptions included, because SQLite refuses to bind values
        // to a statement that is still in progress.
        sqlite3_stmt* statement = prepared(sql);
        struct Reset {
            sqlite3_stmt* statement;
            ~Reset() {
                sqlite3_reset(statement);
                sqlite3_clear_bindings(statement);
            }
        } reset{statement};
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // SQLite numbers its parameters from 1. Text and blobs are bound as SQLITE_TRANSIENT,
            // so SQLite makes its own copy of them.
            const int at = static_cast<int>(i + 1);
            const Value& value = parameters[i];
            if (const auto* number = std::get_if<std::int64_t>(&value))
                sqlite3_bind_int64(statement, at, *number);
            else if (const auto* text = std::get_if<std::string>(&value))
                sqlite3_bind_text(statement, at, text->data(), static_cast<int>(text->size()),
                                  SQLITE_TRANSIENT);
            else if (const auto* bytes = std::get_if<Bytes>(&value))
                sqlite3_bind_blob(statement, at, bytes->data.data(),
                                  static_cast<int>(bytes->data.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(statement, at);
        }
        Result result;
        const int columns = sqlite3_column_count(statement);
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<std::optional<std::string>> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(statement, c);
                if (type == SQLITE_NULL) {
                    row.emplace_back();
                } else if (type == SQLITE_INTEGER) {
                    // Integers become decimal text, the form that Row::integer reads and that the
                    // PostgreSQL side gives too.
                    row.emplace_back(std::to_string(sqlite3_column_int64(statement, c)));
                } else {
                    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, c));
                    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
                    // SQLite gives a null pointer for a value of zero length. It becomes an empty
                    // string here, which stays distinct from the missing value used for NULL.
                    row.emplace_back(data ? std::string(data, size) : std::string());
                }
            }
            result.rows.emplace_back(std::move(row));
        }
        if (code != SQLITE_DONE) fail(code);
        // SQLite keeps this count from the last INSERT, UPDATE or DELETE, and a SELECT does not
        // clear it, so it has a meaning only after a write.
        result.changed = sqlite3_changes64(db_);
        return result;
    }

    // Runs several statements separated by semicolons, without parameters and dropping any rows.
    // The copy gives sqlite3_exec the closing zero byte that a string_view need not have.
    void script(std::string_view sql) override {
        const std::string text(sql);
        char* message = nullptr;
        const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
        if (code != SQLITE_OK) {
            const std::string why = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw Error(failure_of(sqlite3_extended_errcode(db_)), why);
        }
    }

    static Failure failure_of(int code) {
        // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067,
        // and 2067 & 0xFF is 19, which is SQLITE_CONSTRAINT.
        switch (code & 0xFF) {
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                return Failure::busy;
            case SQLITE_CONSTRAINT:
                return Failure::constraint;
            default:
                return Failure::other;
        }
    }

  private:
    // Statements are cached by their exact text until the connection closes, and none is dropped
    // earlier. Values therefore belong in parameters: SQL with values written into it would add an
    // entry for each value. Only the first statement of the text is compiled; several need
    // script().
    sqlite3_stmt* prepared(std::string_view sql) {
        const std::string key(sql);
        if (auto it = statements_.find(key); it != statements_.end()) return it->second;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, key.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr) != SQLITE_OK)
            throw Error(failure_of(sqlite3_extended_errcode(db_)), sqlite3_errmsg(db_));
        statements_.emplace(key, statement);
        return statement;
    }

    [[noreturn]] void fail(int code) {
        throw Error(failure_of(code == SQLITE_ERROR ? sqlite3_extended_errcode(db_) : code),
                    sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

class SqliteDatabase final : public Database {
  public:
    SqliteDatabase(const std::filesystem::path& file, int busy_ms) : name_(file.string()) {
        std::error_code ec;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        if (ec)
            throw StorageError("cannot create the directory " + file.parent_path().string() +
                               " for the database: " + ec.message() +
                               "; choose another place with --db PATH");
        sqlite3* db = nullptr;
        // NOMUTEX turns off SQLite's own locking of the connection; the mutex held in
        // transaction() takes its place.
        const int opened = sqlite3_open_v2(
            file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (opened != SQLITE_OK) {
            // The message belongs to the handle, so it is copied before the handle is closed.
            // SQLite may hand back a handle even when opening fails, and it has to be closed as
            // well.
            const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
            sqlite3_close(db);
            throw StorageError("cannot open the database " + name_ + ": " + why +
                               "; check the file and its directory, or choose another with "
                               "--db PATH");
        }
        // The connection owns the handle from here on, so a failure in the statements below still
        // closes it. The timeout is set before the first write so that this write already waits up
        // to busy_ms for a lock.
        connection_ = std::make_unique<SqliteConnection>(db);
        sqlite3_busy_timeout(db, busy_ms);
        try {
            // A write at once tells a database locked by another program from one that is
            // free.
            connection_->script("BEGIN IMMEDIATE; COMMIT");
            // These come after the COMMIT because SQLite ignores a change of foreign_keys inside a
            // transaction and cannot switch to WAL there. Foreign keys are a setting of the
            // connection, not of the file, so they are turned on at each opening.
            connection_->script(
                "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON");
        } catch (const Error& error) {
            if (error.failure == Failure::busy)
                throw StorageError("the database " + name_ +
                                   " is locked by another program; end that program or choose "
                                   "another database with --db PATH");
            throw StorageError("the database " + name_ + ": " + error.what() +
                               "; check the file, or choose another with --db PATH");
        }
    }

    const std::string& name() const override { return name_; }
    Dialect dialect() const override { return Dialect::sqlite; }

    // The mutex is held until the work is over, so transactions run one after another. Work must
    // not call transaction() on the same database, as the mutex is not recursive. Unlike the
    // PostgreSQL side, nothing is tried again here.
    void transaction(const Work& work) override {
        std::lock_guard lock(mutex_);
        // IMMEDIATE takes the write lock at the start, so waiting for another program happens
        // before the work and not halfway through it. It stands outside the try because there is
        // nothing to roll back if it fails.
        connection_->script("BEGIN IMMEDIATE");
        try {
            work(*connection_);
            connection_->script("COMMIT");
        } catch (...) {
            try {
                connection_->script("ROLLBACK");
            } catch (const Error&) {
                // Nothing was open any more (SQLite rolled back itself).
            }
            throw;
        }
    }

  private:
    std::string name_;
    std::unique_ptr<SqliteConnection> connection_;
    std::mutex mutex_;
};

// ---- PostgreSQL: a pool of connections, each used by one thread at a time.

constexpr unsigned kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kBytea = 17, kBool = 16;

// The state of the connection is looked at first, since a dropped connection may leave no result
// or no SQLSTATE. The kind decides what transaction() does: retry and connection failures may be
// run again, the others go to the caller at once.
Failure failure_of(PGconn* conn, const PGresult* result) {
    if (PQstatus(conn) != CONNECTION_OK) return Failure::connection;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) return Failure::other;
    const std::string_view code(state);
    if (code == "40001" || code == "40P01") return Failure::retry;
    if (code.starts_with("23")) return Failure::constraint;
    if (code.starts_with("08") || code == "57P01" || code == "57P02" || code == "57P03")
        return Failure::connection;
    return Failure::other;
}

// Only newlines and spaces at the end are cut; a message of several lines keeps them all. Null
// becomes an empty string.
std::string first_line(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Whole numbers in PostgreSQL's binary form: big-endian, 2, 4 or 8 bytes.
std::string binary_integer(const char* data, int length) {
    // Bytes are shifted in from the highest down, and the cast to the column's own width restores
    // the sign: the two bytes FF FE give 65534, which as a 16-bit number is -2.
    std::uint64_t bits = 0;
    for (int i = 0; i < length; ++i) bits = (bits << 8) | static_cast<unsigned char>(data[i]);
    std::int64_t value;
    if (length == 2)
        value = static_cast<std::int16_t>(bits);
    else if (length == 4)
        value = static_cast<std::int32_t>(bits);
    else
        value = static_cast<std::int64_t>(bits);
    return std::to_string(value);
}

class PgConnection final : public Connection {
  public:
    explicit PgConnection(PGconn* conn) : conn_(conn) {
        // Without this, libpq prints the server's notices to stderr.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~PgConnection() override { PQfinish(conn_); }

    Dialect dialect() const override { return Dialect::postgresql; }
    bool healthy() const { return PQstatus(conn_) == CONNECTION_OK; }
    // After a dropped connection: connects again (the prepared statements are gone with it).
    bool reconnect() {
        // The names are forgotten together with the old session. If they were kept, run() would
        // execute statements that the new session does not know.
        prepared_.clear();
        PQreset(conn_);
        return healthy();
    }
    std::string error_text() const { return first_line(PQerrorMessage(conn_)); }

    Result run(std::string_view sql, const std::vector<Value>& parameters) override {
        std::vector<unsigned> types;
        std::vector<std::string> numbers;
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        types.reserve(parameters.size());
        // The reserve is needed, not just faster: values holds pointers into these strings, and a
        // growing vector would move them and leave the pointers dangling.
        numbers.reserve(parameters.size());
        // The key is the SQL, a separator and one letter for each parameter's type, because a
        // statement is prepared for fixed types. The same SQL with a number and then with NULL
        // gives keys ending in "i" and "n", and so two statements.
        std::string key(sql);
        key += '\x1f';
        for (const Value& value : parameters) {
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                types.push_back(kInt8);
                numbers.push_back(std::to_string(*number));
                values.push_back(numbers.back().c_str());
                lengths.push_back(0);
                formats.push_back(0);
                key += 'i';
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                types.push_back(kText);
                values.push_back(text->c_str());
                lengths.push_back(static_cast<int>(text->size()));
                formats.push_back(1);  // text in binary form is its bytes
                key += 't';
            } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
                types.push_back(kBytea);
                values.push_back(bytes->data.data());
                lengths.push_back(static_cast<int>(bytes->data.size()));
                formats.push_back(1);
                key += 'b';
            } else {
                // Type 0 leaves it to the server to work out the type from the SQL; a null pointer
                // as the value stands for NULL.
                types.push_back(0);
                values.push_back(nullptr);
                lengths.push_back(0);
                formats.push_back(0);
                key += 'n';
            }
        }
        auto it = prepared_.find(key);
        if (it == prepared_.end()) {
            // Entries are added only after the server has accepted the statement, and they are
            // removed only all together, so the size plus one is a free name: s1, s2 and so on.
            const std::string name = "s" + std::to_string(prepared_.size() + 1);
            const std::string numbered = numbered_placeholders(sql);
            PGresult* made =
                PQprepare(conn_, name.c_str(), numbered.c_str(), static_cast<int>(types.size()),
                          reinterpret_cast<const Oid*>(types.data()));
            check(made);
            PQclear(made);
            it = prepared_.emplace(key, name).first;
        }
        // The last argument, 1, asks for all results in binary form. That is why the loop below
        // turns integers and booleans into text itself; other types are passed on as the bytes the
        // server sent.
        PGresult* answer =
            PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()),
                           values.data(), lengths.data(), formats.data(), 1);
        check(answer);
        Result result;
        const int rows = PQntuples(answer), columns = PQnfields(answer);
        result.rows.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            std::vector<std::optional<std::string>> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(answer, r, c)) {
                    row.emplace_back();
                    continue;
                }
                const char* data = PQgetvalue(answer, r, c);
                const int length = PQgetlength(answer, r, c);
                const unsigned type = PQftype(answer, c);
                if (type == kInt8 || type == kInt4 || type == kInt2)
                    row.emplace_back(binary_integer(data, length));
                else if (type == kBool)
                    row.emplace_back(data[0] ? "1" : "0");
                else
                    row.emplace_back(std::string(data, static_cast<std::size_t>(length)));
            }
            result.rows.emplace_back(std::move(row));
        }
        const char* changed = PQcmdTuples(answer);
        // The count is an empty string for commands that have none, such as CREATE TABLE, and
        // stoll would throw on it.
        result.changed = changed && *changed ? std::stoll(changed) : 0;
        PQclear(answer);
        return result;
    }

    void script(std::string_view sql) override {
        const std::string text(sql);
        PGresult* result = PQexec(conn_, text.c_str());
        check(result);
        PQclear(result);
    }

  private:
    // Takes over a failed result: it reads the kind and the message, clears the result and then
    // throws. After a success the result still belongs to the caller, who must clear it. A null
    // result counts as a fatal error, and the message then comes from the connection.
    void check(PGresult* result) {
        const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const Failure failure = failure_of(conn_, result);
        const std::string why = first_line(result ? PQresultErrorMessage(result) : nullptr);
        PQclear(result);
        throw Error(failure, why.empty() ? error_text() : why);
    }

    PGconn* conn_;
    std::map<std::string, std::string> prepared_;
};

class PgDatabase final : public Database {
  public:
    PgDatabase(const std::string& url, std::size_t most_connections)
        : url_(url), name_(without_password(url)), most_(most_connections) {
        // The first connection says at once whether the server can be reached.
        idle_.push_back(connect());
        made_ = 1;
    }

    const std::string& name() const override { return name_; }
    Dialect dialect() const override { return Dialect::postgresql; }

    void transaction(const Work& work) override {
        // Held through all attempts, so each one uses the same connection. Waiting for a free
        // connection and failing to make a new one both happen here, outside the loop, and are not
        // tried again.
        Lease lease(*this);
        PgConnection& connection = *lease.connection;
        for (int attempt = 1;; ++attempt) {
            bool committing = false;
            try {
                // A connection may come back to the pool broken, or break during an attempt. It is
                // mended here, before BEGIN, so that the work starts on a live session.
                if (!connection.healthy() && !connection.reconnect())
                    throw Error(Failure::connection, connection.error_text());
                connection.script("BEGIN");
                work(connection);
                committing = true;
                connection.script("COMMIT");
                return;
            } catch (const Error& error) {
                // On a dropped connection there is nothing to roll back, as the server ends the
                // transaction itself. An error in the ROLLBACK is swallowed so that the first
                // error is the one that counts.
                if (connection.healthy()) {
                    try {
                        connection.script("ROLLBACK");
                    } catch (const Error&) {
                    }
                }
                // A commit whose answer was lost may have happened: it is not run again.
                const bool again = error.failure == Failure::retry ||
                                   (error.failure == Failure::connection && !committing);
                if (!again || attempt >= kAttempts) throw;
                // The pauses grow with each attempt: 20, 80, 180 and 320 ms, 600 ms in all before
                // the fifth and last attempt.
                std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt * attempt));
            } catch (...) {
                if (connection.healthy()) {
                    try {
                        connection.script("ROLLBACK");
                    } catch (const Error&) {
                    }
                }
                throw;
            }
        }
    }

  private:
    static constexpr int kAttempts = 5;

    std::unique_ptr<PgConnection> connect() {
        PGconn* conn = PQconnectdb(url_.c_str());
        if (PQstatus(conn) != CONNECTION_OK) {
            const std::string why = conn ? first_line(PQerrorMessage(conn)) : "out of memory";
            PQfinish(conn);
            throw StorageError("cannot connect to the database " + name_ + ": " + why +
                               "; check that PostgreSQL runs and the URL names its database and "
                               "user, or choose another with --db");
        }
        return std::make_unique<PgConnection>(conn);
    }

    // A connection taken from the pool for one transaction, and given back after it.
    struct Lease {
        // Uses an idle connection if there is one, makes a new one while fewer than most_ exist,
        // and otherwise waits until one is given back.
        explicit Lease(PgDatabase& database_in) : database(database_in) {
            std::unique_lock lock(database.mutex_);
            database.freed_.wait(
                lock, [&] { return !database.idle_.empty() || database.made_ < database.most_; });
            if (!database.idle_.empty()) {
                connection = std::move(database.idle_.back());
                database.idle_.pop_back();
                return;
            }
            // The place is counted before the lock is released, so other threads cannot go over
            // the limit while this one connects, and they can use the pool in the meantime.
            ++database.made_;
            lock.unlock();
            try {
                connection = database.connect();
            } catch (...) {
                // The destructor does not run when the constructor throws, so the place is given
                // up here and a waiting thread is woken to try for it.
                std::lock_guard again(database.mutex_);
                --database.made_;
                database.freed_.notify_one();
                throw;
            }
        }
        ~Lease() {
            {
                std::lock_guard lock(database.mutex_);
                database.idle_.push_back(std::move(connection));
            }
            database.freed_.notify_one();
        }
        PgDatabase& database;
        std::unique_ptr<PgConnection> connection;
    };

    const std::string url_, name_;
    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    // Connections that are idle, lent out or being made. Together with idle_ it is guarded by
    // mutex_.
    std::size_t made_ = 0;
};

}  // namespace

std::unique_ptr<Database> open(const std::string& target, int busy_ms, std::size_t connections) {
    // The pool gets room for at least one connection, since its constructor makes one at once.
    // busy_ms matters only for SQLite and connections only for PostgreSQL.
    if (is_url(target))
        return std::make_unique<PgDatabase>(target, std::max<std::size_t>(1, connections));
    return std::make_unique<SqliteDatabase>(target, busy_ms);
}

}  // namespace server::db
