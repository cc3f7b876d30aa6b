/*
 * Runs a server as a child process whose standard output comes back through a pipe and whose error
 * output is appended to a log file. The constructor builds the argument and environment arrays and
 * spawns the child. port() then reads the pipe up to the first newline and takes the port number
 * from that line. kill() ends and reaps the child, and the destructor calls it before closing the
 * pipe.
 */
#include "tests/server/serve_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace test_support {

namespace {

// The test's environment with `overrides` in place of the settings of the same names.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides) {
    // The name keeps its '=', so "PATH=/bin" gives "PATH=". Without an '=', npos + 1 wraps to 0
    // and the name is empty.
    const auto name_of = [](std::string_view setting) {
        return setting.substr(0, setting.find('=') + 1);
    };
    std::vector<std::string> settings;
    for (char** e = environ; *e; ++e) {
        const std::string_view setting(*e);
        bool replaced = false;
        for (const std::string& o : overrides)
            replaced = replaced || name_of(o) == name_of(setting);
        if (!replaced) settings.emplace_back(setting);
    }
    settings.insert(settings.end(), overrides.begin(), overrides.end());
    return settings;
}

// The pointers refer into `strings`, which must outlive them and stay unchanged; the closing null
// marks the end of the array for posix_spawn.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ServeProcess::ServeProcess(const std::string& program, std::vector<std::string> args,
                           std::filesystem::path log, const std::vector<std::string>& environment)
    : log_(std::move(log)) {
    int out[2];
    // Close-on-exec keeps both original pipe ends out of the child; the dup2 copy on its standard
    // output stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for course serve");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    args.insert(args.begin(), {program, "serve"});
    args.insert(args.end(), {"--listen", "127.0.0.1:0"});
    std::vector<std::string> settings = environment_with(environment);
    // Taken only after the insertions above, which may move the strings.
    const std::vector<char*> argv = pointers_to(args), envp = pointers_to(settings);
    const int error =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent's write end is closed next, so that a server that exits gives port() an end of
    // file instead of a wait until the limit.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
    if (error != 0) {
        pid_ = 0;
        throw std::runtime_error("cannot start " + program);
    }
}

ServeProcess::~ServeProcess() {
    kill();
    if (out_ >= 0) ::close(out_);
}

unsigned short ServeProcess::port(std::chrono::milliseconds limit) {
    if (port_read_) return port_;
    // Set before reading, so a failed attempt is final: later calls return 0 at once.
    port_read_ = true;
    std::string line;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        pollfd ready{out_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char c;  // one byte at a time: nothing after the first line is taken from the pipe
        if (::read(out_, &c, 1) != 1) return 0;
        line += c;
    }
    first_line_ = line.substr(0, line.find('\n'));
    const std::string marker = "on http://127.0.0.1:";
    const auto at = first_line_.find(marker);
    if (at == std::string::npos) return 0;
    // stoi stops at the first non-digit: "43121/ ..." gives 43121.
    port_ = static_cast<unsigned short>(std::stoi(first_line_.substr(at + marker.size())));
    return port_;
}

void ServeProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Makes a second call do nothing, as the reaped pid may by then belong to another process.
    pid_ = 0;
}

std::string ServeProcess::log() const {
    std::ifstream in(log_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace test_support
