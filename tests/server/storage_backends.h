// The two kinds of database a server's storage runs on, for suites that run every case on
// both: a SQLite file in a temporary directory, and a database of its own on a PostgreSQL
// server that the test process starts (one server per process, a database per case).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/lesson_fixture.h"
#include "tests/support/postgres_server.h"

namespace test_support {

enum class Backend { sqlite, postgresql };
std::string backend_name(Backend backend);

// The PostgreSQL server of this test process (started when first asked for).
PostgresServer& postgres_server();

// A new, empty database of the backend: a file path or a postgresql:// URL.
class FreshDatabase {
  public:
    explicit FreshDatabase(Backend backend);
    const std::string& target() const { return target_; }

  private:
    TempDir dir_;
    std::string target_;
};

struct BackendCase {
    Backend backend;
    std::string name;
};
inline const BackendCase kBackends[] = {{Backend::sqlite, "SQLite"},
                                        {Backend::postgresql, "PostgreSQL"}};

}  // namespace test_support
