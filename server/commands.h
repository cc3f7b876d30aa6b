// The commands of the web server: `course serve`, `course learners ...` and
// `course trainers ...`.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "server/storage.h"

namespace server {

class Commands {
  public:
    // Adds the commands to the `course` command line; `demo_script` is the course served when
    // none is given.
    Commands(CLI::App& app, std::filesystem::path demo_script);

    // The exit status when one of these commands was given (after parsing), else nothing.
    std::optional<int> run(std::ostream& out, std::ostream& err);

  private:
    int serve(std::ostream& out, std::ostream& err);
    // `course learners ...` and `course trainers ...`: the same commands for either role.
    struct AccountCommands {
        CLI::App* group = nullptr;
        CLI::App *add = nullptr, *list = nullptr, *reset = nullptr, *remove = nullptr,
                 *progress = nullptr, *assign = nullptr, *unassign = nullptr;
    };
    AccountCommands add_account_commands(CLI::App& app, Role role);
    int accounts(const AccountCommands& commands, Role role, std::ostream& out, std::ostream& err);
    // `course learners assign|unassign NAME COURSE`.
    int assignment(const AccountCommands& commands, Storage& storage, std::ostream& out,
                   std::ostream& err);

    std::filesystem::path demo_script_;
    CLI::App* serve_ = nullptr;
    AccountCommands learners_, trainers_;
    std::vector<std::filesystem::path> courses_;
    std::string course_id_;
    std::string listen_ = "127.0.0.1:8080";
    std::optional<std::filesystem::path> db_;
    double detached_minutes_ = 30;
    std::optional<double> pace_ms_;
    bool behind_tls_proxy_ = false;
    std::string name_;
};

// "ADDR:PORT" ("127.0.0.1:8080", "[::1]:8080"; port 0 is any free port) taken apart; nullopt
// when it is not one.
std::optional<std::pair<std::string, unsigned short>> parse_listen(const std::string& text);

// A learner's name: 1 to 64 characters, no control characters, no blank at either end.
bool valid_learner_name(const std::string& name);

}  // namespace server
