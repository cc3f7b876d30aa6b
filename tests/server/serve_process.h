// `course serve` as a child process of a test, on a free loopback port, for the tests that
// kill a server outright and start it again.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class ServeProcess {
  public:
    // Starts `program serve ARGS... --listen 127.0.0.1:0`; its error output is added to `log`.
    // `environment`: NAME=value settings given to the server in place of the test's own.
    // Throws std::runtime_error when the program cannot be started.
    ServeProcess(const std::string& program, std::vector<std::string> args,
                 std::filesystem::path log, const std::vector<std::string>& environment = {});
    ~ServeProcess();  // a server still running is killed
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    // The port from the server's first line, waiting for it at most `limit` the first time;
    // 0 when the server said none (its log says why).
    unsigned short port(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The server's first line ("course serve: ... on http://127.0.0.1:PORT/ ..."), once port()
    // has read it.
    const std::string& first_line() const { return first_line_; }
    // SIGKILL, and waits until the process is gone.
    void kill();
    // What the server wrote to its error output so far.
    std::string log() const;

  private:
    std::filesystem::path log_;
    pid_t pid_ = 0;
    int out_ = -1;  // the server's standard output
    bool port_read_ = false;
    unsigned short port_ = 0;
    std::string first_line_;
};

}  // namespace test_support
