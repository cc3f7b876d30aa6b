/*
 * Builds a private PostgreSQL cluster and drives it through PostgreSQL's own command-line
 * programs. The constructor finds the newest installation, makes the directories, hands them to
 * `nobody` under root, and then runs initdb before pg_ctl, since the server needs an initialised
 * data directory. These steps and the later ones go through `run_tool`, which needs `bin_` and
 * `dir_` to be set, chooses the user and collects the output. Clients connect with the socket
 * directory and port that `url` puts together.
 */
#include "tests/support/postgres_server.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace test_support {
namespace {

// The newest installed PostgreSQL's program directory (Debian keeps them out of PATH).
std::filesystem::path find_bin_dir() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // With the error code, a missing directory gives an empty loop instead of an exception, so the
    // message below is the one reported.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
        if (std::filesystem::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path());
    if (found.empty())
        throw std::runtime_error(
            "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb): scripts/setup "
            "installs it");
    // Versions compare as numbers: as text "16" would sort before "9" and `back()` would pick 9.
    // The directory names must therefore begin with a number.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::stoi(a.filename().string()) < std::stoi(b.filename().string());
    });
    return found.back() / "bin";
}

bool running_as_root() { return ::geteuid() == 0; }

// Runs argv with its output (both streams) in `log`; the exit status.
int run_logged(const std::vector<std::string>& args, const std::filesystem::path& log) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // 127 stands for a program that did not start and 128 below for one that did not exit
    // normally; 0 alone means success.
    if (error != 0) return 127;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

PostgresServer::PostgresServer() : bin_(find_bin_dir()) {
    // mkdtemp replaces the six X in place, so this must be a writable array. The path has to stay
    // short, because the socket file lies below it and a Unix socket path holds only about 100
    // bytes.
    char name[] = "/tmp/course-pg-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("cannot make a directory in /tmp");
    dir_ = name;
    data_ = dir_ / "data";
    socket_dir_ = dir_ / "socket";
    std::filesystem::create_directories(socket_dir_);
    if (running_as_root()) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr)
            throw std::runtime_error("there is no user `nobody` to run PostgreSQL");
        // mkdtemp opens the directory to its owner only, so `nobody` must own it before initdb,
        // running as that user, can create `data` inside.
        for (const auto& path : {dir_, socket_dir_})
            if (::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                throw std::runtime_error("cannot give " + path.string() + " to `nobody`");
    }
    // A port number only names the socket file here; one per process keeps clusters apart.
    port_ = 20000 + static_cast<int>(::getpid() % 20000);
    std::string output;
    if (run_tool("initdb",
                 {"-D", data_.string(), "-U", "course", "--auth=trust", "-E", "UTF8", "--no-sync"},
                 &output) != 0)
        throw std::runtime_error("initdb failed: " + output);
    // Process 41234 gets port 21234, and its socket file is .s.PGSQL.21234. The whole text is a
    // single argument to pg_ctl, and the single quotes in it keep the empty address list as a
    // value.
    const std::string options = "-c listen_addresses='' -c unix_socket_directories='" +
                                socket_dir_.string() + "' -p " + std::to_string(port_) +
                                " -c fsync=on -c max_connections=300";
    // -w holds the call until the server is ready, for at most 60 seconds. The server's own reason
    // for a failure goes to server.log, so the exception includes that file too.
    if (run_tool("pg_ctl",
                 {"-D", data_.string(), "-l", (dir_ / "server.log").string(), "-w", "-t", "60",
                  "-o", options, "start"},
                 &output) != 0)
        throw std::runtime_error("pg_ctl start failed: " + output + read_all(dir_ / "server.log"));
    started_ = true;
}

PostgresServer::~PostgresServer() {
    // The stop comes first and -w waits for it, as a running server still uses the files removed
    // below. Fast mode ends open sessions instead of waiting for clients to leave.
    if (started_) run_tool("pg_ctl", {"-D", data_.string(), "-m", "fast", "-w", "stop"});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

int PostgresServer::run_tool(const std::string& tool, const std::vector<std::string>& args,
                             std::string* output) const {
    std::vector<std::string> argv;
    // "--" ends runuser's own options, so that flags such as -D reach the tool.
    if (running_as_root()) argv = {"/usr/sbin/runuser", "-u", "nobody", "--"};
    argv.push_back((bin_ / tool).string());
    argv.insert(argv.end(), args.begin(), args.end());
    // The process id keeps the logs of a forked child and its parent apart. Threads of one process
    // would share the file, so their calls must not overlap.
    const std::filesystem::path log = dir_ / ("tool-" + std::to_string(::getpid()) + ".log");
    const int status = run_logged(argv, log);
    if (output) *output = read_all(log);
    std::error_code ec;
    std::filesystem::remove(log, ec);
    return status;
}

std::string PostgresServer::create_database(const std::string& name) {
    std::string output;
    if (run_tool("createdb",
                 {"-h", socket_dir_.string(), "-p", std::to_string(port_), "-U", "course", name},
                 &output) != 0)
        throw std::runtime_error("createdb " + name + " failed: " + output);
    return url(name);
}

// A host that starts with "/" is taken by libpq as a socket directory. `database` goes in
// unescaped, so its characters must be plain ones in a URL.
std::string PostgresServer::url(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + socket_dir_.string() +
           "&port=" + std::to_string(port_) + "&user=course";
}

}  // namespace test_support
