// A small database layer under the server's storage: one SQL text for SQLite and PostgreSQL.
//
// Statements use `?` placeholders and take integers, text, bytes and nulls; each is prepared
// once per connection and kept. Work is done in transactions: `Database::transaction` runs a
// function on a connection of its own inside BEGIN ... COMMIT, and runs it again when the
// database asked for that (a serialization failure or a deadlock in PostgreSQL, a connection
// that dropped before the commit). Only the schema's DDL differs between the two.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server {

// The database cannot be opened, is locked by another program, or a statement failed. The
// message names the database and says what to do.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace db {

enum class Dialect { sqlite, postgresql };

// What went wrong, for the callers that act on it.
enum class Failure {
    other,
    constraint,  // a unique key, foreign key or check refused the row
    busy,        // SQLite: another program holds the database locked
    retry,       // PostgreSQL: a serialization failure or deadlock; the transaction may run again
    connection,  // PostgreSQL: the connection to the server is gone
};

struct Error : StorageError {
    Error(Failure failure_in, const std::string& message)
        : StorageError(message), failure(failure_in) {}
    Failure failure;
};

// Bytes kept as a BLOB (SQLite) or bytea (PostgreSQL), as they are.
struct Bytes {
    std::string data;
};

using Value = std::variant<std::nullptr_t, std::int64_t, std::string, Bytes>;

// One row of a result: each column as its bytes (text, or the blob as it is), or null.
class Row {
  public:
    explicit Row(std::vector<std::optional<std::string>> columns) : columns_(std::move(columns)) {}
    bool null(std::size_t column) const { return !columns_.at(column).has_value(); }
    const std::string& text(std::size_t column) const;  // "" for a null
    std::int64_t integer(std::size_t column) const;     // 0 for a null
    std::size_t size() const { return columns_.size(); }

  private:
    std::vector<std::optional<std::string>> columns_;
};

struct Result {
    std::vector<Row> rows;
    std::int64_t changed = 0;  // rows inserted, updated or deleted
};

// One connection, used by one thread at a time.
class Connection {
  public:
    virtual ~Connection() = default;
    virtual Dialect dialect() const = 0;
    // Runs one statement with its parameters; throws db::Error.
    virtual Result run(std::string_view sql, const std::vector<Value>& parameters = {}) = 0;
    // Runs statements without parameters or results, such as a schema (several at once).
    virtual void script(std::string_view sql) = 0;

    // The first row's first column (none when there is no row).
    std::optional<Row> first(std::string_view sql, const std::vector<Value>& parameters = {});
};

// The work of one transaction.
using Work = std::function<void(Connection&)>;

class Database {
  public:
    virtual ~Database() = default;
    // How the database is named in messages: the file, or the URL without its password.
    virtual const std::string& name() const = 0;
    virtual Dialect dialect() const = 0;
    // Runs `work` in one transaction on a connection of its own, committed when it returns and
    // rolled back when it throws. A transaction that the database refused for a reason that
    // goes away (see the top of this file) is run again, a few times at most.
    virtual void transaction(const Work& work) = 0;
};

// Opens a database: a `postgresql://` or `postgres://` URL (libpq's), or else a file path
// (SQLite, made when there is none). `busy_ms`: how long SQLite waits for a lock held by
// another program; `connections`: the most connections to PostgreSQL at once (see
// docs/performance.md for what a server needs). Throws StorageError naming the database and
// what to do.
constexpr std::size_t kConnections = 8;
std::unique_ptr<Database> open(const std::string& target, int busy_ms = 2000,
                               std::size_t connections = kConnections);

bool is_url(std::string_view target);
// The URL without its password (user:password@ and password=...), for messages and logs.
std::string without_password(std::string_view url);

// `?` placeholders as PostgreSQL's $1, $2, ... (none inside quoted text or names).
std::string numbered_placeholders(std::string_view sql);

}  // namespace db
}  // namespace server
