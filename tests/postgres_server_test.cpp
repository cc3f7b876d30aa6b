// The tests' own PostgreSQL server: it starts, makes databases that a client reaches over its
// socket, and leaves nothing behind.
#include "tests/support/postgres_server.h"

#include <gtest/gtest.h>

namespace {

TEST(PostgresServer, StartsMakesADatabaseAnswersAndIsGoneAfterwards) {
    std::filesystem::path dir;
    {
        test_support::PostgresServer postgres;
        dir = postgres.socket_dir().parent_path();
        const std::string url = postgres.create_database("first");
        std::string output;
        ASSERT_EQ(
            postgres.run_tool("psql", {"-X", "-A", "-t", "-d", url, "-c", "SELECT 6 * 7"}, &output),
            0)
            << output;
        EXPECT_EQ(output, "42\n");
        EXPECT_NE(postgres.run_tool("psql", {"-X", "-d", postgres.url("none"), "-c", "SELECT 1"}),
                  0)
            << "a database that was never made";
    }
    EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
