/*
 * Picks where a test case keeps its data: a file path in its own temporary directory, or a new
 * database on the PostgreSQL server, which starts when first asked for.
 */
#include "tests/server/storage_backends.h"

#include <unistd.h>

#include <atomic>

namespace test_support {

std::string backend_name(Backend backend) {
    return backend == Backend::sqlite ? "SQLite" : "PostgreSQL";
}

PostgresServer& postgres_server() {
    static PostgresServer server;
    return server;
}

FreshDatabase::FreshDatabase(Backend backend) {
    if (backend == Backend::sqlite) {
        target_ = (dir_.path() / "server.db").string();
        return;
    }
    // Process id and counter keep the names apart, for example case812_1 and then case812_2.
    static std::atomic<int> made = 0;
    target_ = postgres_server().create_database("case" + std::to_string(::getpid()) + "_" +
                                                std::to_string(++made));
}

}  // namespace test_support
