// A PostgreSQL server of a test's own: a fresh cluster in a temporary directory (initdb),
// started with pg_ctl on a Unix socket in that directory only (no TCP port), and stopped and
// removed when the object goes. PostgreSQL refuses to run as root: under root the cluster
// belongs to the unprivileged user `nobody` and every tool runs as that user (runuser).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class PostgresServer {
  public:
    // Makes and starts the cluster; throws std::runtime_error with the tool's output when it
    // cannot (PostgreSQL not installed: scripts/setup installs it).
    PostgresServer();
    ~PostgresServer();  // stops the server (fast shutdown) and removes its directory
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // A new empty database; returns its connection URL
    // (postgresql:///NAME?host=SOCKET_DIR&port=PORT&user=course).
    std::string create_database(const std::string& name);
    // The connection URL of a database made by create_database.
    std::string url(const std::string& database) const;

    const std::filesystem::path& socket_dir() const { return socket_dir_; }
    int port() const { return port_; }
    // The directory of PostgreSQL's programs (initdb, pg_ctl, psql, pg_amcheck, ...).
    const std::filesystem::path& bin_dir() const { return bin_; }
    // Runs one of PostgreSQL's programs (as the cluster's owner) with these arguments; its
    // exit status, and its output in `output`.
    int run_tool(const std::string& tool, const std::vector<std::string>& args,
                 std::string* output = nullptr) const;

  private:
    std::filesystem::path bin_, dir_, data_, socket_dir_;
    int port_ = 0;
    bool started_ = false;
};

}  // namespace test_support
