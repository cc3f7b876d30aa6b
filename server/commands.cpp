/*
 * Adds the serve, learners and trainers subcommands to the command line and carries out the one
 * that was parsed. The constructor ties options to members of Commands, the caller parses, and run
 * then picks serve or accounts, which read those members. Account commands open the database, do
 * one thing and return; serve checks its arguments, loads the courses, opens the database, makes a
 * work directory and stays in the web server until it stops. The exit status is 2 for a malformed
 * name, id or listen address and 1 for a request that could not be carried out.
 */
#include "server/commands.h"

#include <unistd.h>

#include <cstdlib>
#include <ostream>

#include "driver/progress.h"
#include "driver/state_json.h"
#include "server/accounts.h"
#include "server/catalogue.h"
#include "server/http_util.h"
#include "server/storage.h"
#include "server/web_server.h"

namespace server {

// Brackets set an IPv6 address apart from its port: in "[::1]:8080" the "]:" is at index 4, so the
// address is the 3 characters from index 1 and the port starts at index 6. Without brackets there
// must be exactly one colon, so "::1:8080" is refused because its port cannot be told from the
// address. The address text itself is not checked here.
std::optional<std::pair<std::string, unsigned short>> parse_listen(const std::string& text) {
    std::string address, port;
    if (text.starts_with("[")) {
        const auto close = text.find("]:");
        if (close == std::string::npos) return std::nullopt;
        address = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon) return std::nullopt;
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // At most five digits and nothing else, so std::stoi can neither throw nor overflow: the
    // largest value it can see is 99999, and the range test after it refuses that. Port 0 passes.
    if (address.empty() || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int number = std::stoi(port);
    if (number > 65535) return std::nullopt;
    return std::pair{address, static_cast<unsigned short>(number)};
}

bool valid_learner_name(const std::string& name) {
    // The length is counted in bytes, so a name of two-byte UTF-8 letters can have 32 of them.
    // Blanks inside the name are allowed.
    if (name.empty() || name.size() > 64 || name.front() == ' ' || name.back() == ' ') return false;
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there, fall
    // below 0x20 and be refused as control characters.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

// The options keep references to members of this object, so it must stay in place until parsing is
// done. db_ and name_ are each shared by several subcommands, which works because run carries out
// a single one.
Commands::Commands(CLI::App& app, std::filesystem::path demo_script)
    : demo_script_(std::move(demo_script)) {
    serve_ = app.add_subcommand(
        "serve", "serve a course to learners in their web browsers (sign-in, saved progress)");
    serve_
        ->add_option("courses", courses_,
                     "the course scripts (.toml) or folders of courses (FOLDER/NAME/course.toml) "
                     "to serve; each course's id is its folder's name (its script's name when "
                     "that is not course.toml); the demo course when left out")
        ->check(CLI::ExistingPath);
    serve_->add_option("--listen", listen_,
                       "address and port to serve on, ADDR:PORT (default 127.0.0.1:8080)");
    serve_->add_option("--db", db_,
                       "the database of learners, progress and printouts: a file (default: "
                       "$XDG_DATA_HOME/course/server.db) or a postgresql:// URL, shared by "
                       "several servers");
    serve_
        ->add_option("--detached-minutes", detached_minutes_,
                     "how long a learner's run waits for their page to come back (default 30)")
        ->check(CLI::PositiveNumber);
    serve_
        ->add_option("--pace", pace_ms_, "length of one counting step in milliseconds (default 1)")
        ->check(CLI::NonNegativeNumber);
    serve_->add_flag("--behind-tls-proxy", behind_tls_proxy_,
                     "learners reach the server through a TLS proxy: Secure cookies, https "
                     "origins, client addresses from X-Forwarded-For");

    learners_ = add_account_commands(app, Role::learner);
    trainers_ = add_account_commands(app, Role::trainer);
}

Commands::AccountCommands Commands::add_account_commands(CLI::App& app, Role role) {
    const bool trainer = role == Role::trainer;
    const std::string one = trainer ? "trainer" : "learner";
    const std::string name_help = "the " + one + "'s sign-in name";
    AccountCommands commands;
    commands.group = app.add_subcommand(
        one + "s", trainer ? "the trainers who follow the learners of `course serve`"
                           : "the learners who may sign in to `course serve`");
    // One action must be given, so accounts can test the actions in turn and treat what is left at
    // the end as progress.
    commands.group->require_subcommand(1);
    commands.group->add_option("--db", db_,
                               "the database: a file (default: $XDG_DATA_HOME/course/server.db) "
                               "or a postgresql:// URL");
    commands.add =
        commands.group->add_subcommand("add", "add a " + one + " and print their first password");
    commands.add->add_option("name", name_, name_help)->required();
    commands.list = commands.group->add_subcommand(
        "list", trainer ? "list the trainers" : "list the learners and how far they are");
    commands.reset = commands.group->add_subcommand(
        "reset", "give a " + one + " a new password (printed once) and sign them out");
    commands.reset->add_option("name", name_, name_help)->required();
    commands.remove = commands.group->add_subcommand(
        "remove",
        trainer ? "remove a trainer" : "remove a learner with their progress and printouts");
    commands.remove->add_option("name", name_, name_help)->required();
    // Trainers follow every course and have no progress of their own, so their group lacks these
    // three commands; accounts tests the assign and unassign pointers before using them for that
    // reason.
    if (!trainer) {
        commands.progress = commands.group->add_subcommand(
            "progress", "print a learner's course state in each course, as JSON");
        commands.progress->add_option("name", name_, name_help)->required();
        commands.assign = commands.group->add_subcommand(
            "assign",
            "let a learner open a course (a learner with no course assigned may open every "
            "course served)");
        commands.unassign =
            commands.group->add_subcommand("unassign", "take a course back from a learner");
        for (CLI::App* command : {commands.assign, commands.unassign}) {
            command->add_option("name", name_, name_help)->required();
            command
                ->add_option("course", course_id_,
                             "the course's id: the name of its folder (or of its script)")
                ->required();
        }
    }
    return commands;
}

// An empty result means that none of these subcommands was given and the caller should go on with
// its own work; a number is the exit status. A StorageError from the account commands, or from
// opening the database in serve, ends here as one message.
std::optional<int> Commands::run(std::ostream& out, std::ostream& err) {
    try {
        if (serve_->parsed()) return serve(out, err);
        if (learners_.group->parsed()) return accounts(learners_, Role::learner, out, err);
        if (trainers_.group->parsed()) return accounts(trainers_, Role::trainer, out, err);
    } catch (const StorageError& error) {
        err << "course: " << error.what() << "\n";
        return 1;
    }
    return std::nullopt;
}

int Commands::accounts(const AccountCommands& commands, Role role, std::ostream& out,
                       std::ostream& err) {
    const std::string one = role_name(role);
    const std::string list_command = "`course " + one + "s list`";
    Storage storage(db_.value_or(default_database_file()));
    // Prints the message and gives the exit status, so that callers can write `return missing()`.
    // It also serves for a name that exists under the other role.
    const auto missing = [&] {
        err << "course: there is no " << one << " called \"" << name_ << "\"; " << list_command
            << " shows them\n";
        return 1;
    };
    // Adding and resetting share this path because both need a checked name, a new password and
    // its hash; they differ in the storage call.
    if (commands.add->parsed() || commands.reset->parsed()) {
        if (!valid_learner_name(name_)) {
            err << "course: a " << one
                << "'s name has 1 to 64 characters, no control characters and no blank at "
                   "either end\n";
            return 2;
        }
        // Looked up before the costly hashing, and by role too: `learners reset` with a trainer's
        // name must not change the trainer's password.
        if (commands.reset->parsed()) {
            const auto account = storage.learner(name_);
            if (!account || account->role != role) return missing();
        }
        const std::string password = new_password();
        const std::string hash = hash_password(password, HashStrength::interactive);
        if (commands.add->parsed()) {
            storage.add_learner(name_, hash, role);
            out << one << " \"" << name_ << "\" added\n";
        } else if (!storage.set_password_hash(name_, hash)) {
            // The account was there a moment ago, but another process on the same database may
            // have removed it since. Nothing has been printed yet, so no password is shown that
            // was not stored.
            return missing();
        } else {
            out << one << " \"" << name_ << "\" has a new password and is signed out\n";
        }
        out << "password: " << password << "\n"
            << "(shown only now; `course " << one << "s reset " << name_ << "` makes a new one)\n";
        return 0;
    }
    if (commands.list->parsed()) {
        // The database gives learners and trainers together, so the other role is skipped here.
        for (const Learner& account : storage.learners()) {
            if (account.role != role) continue;
            out << account.name << "  added " << account.created;
            if (role == Role::learner) {
                const auto assigned = storage.assigned_courses(account.id);
                out << "  courses: ";
                if (assigned.empty()) out << "every course served";
                for (const auto& course : assigned)
                    out << (course == assigned.front() ? "" : ", ") << course;
            }
            // Steps are stored from 0 and shown from 1, so a stored step of 0 reads "at step 1".
            // stored_course_id shortens rows that name a course by its script's path.
            for (const auto& progress : storage.progress_of(account.id))
                out << "  " << stored_course_id(progress.course) << ": "
                    << (progress.finished ? "finished"
                                          : "at step " + std::to_string(progress.step + 1));
            out << "\n";
        }
        return 0;
    }
    // Handled before the lookup below because assignment has its own message for a name that
    // belongs to a trainer.
    if ((commands.assign && commands.assign->parsed()) ||
        (commands.unassign && commands.unassign->parsed()))
        return assignment(commands, storage, out, err);
    const auto account = storage.learner(name_);
    if (!account || account->role != role) return missing();
    if (commands.remove->parsed()) {
        storage.remove_learner(name_);
        out << one << " \"" << name_ << "\" removed"
            << (role == Role::learner ? " with their progress and printouts" : "") << "\n";
        return 0;
    }
    // What remains is the learners' progress command, since the other actions have returned by
    // now. Unlike the list, the JSON gives the course name and the step as stored, so a learner
    // shown "at step 1" has "step": 0 here.
    out << "{";
    // Puts the comma before each entry but the first, which leaves none behind the last. With no
    // progress at all the output is still a valid, empty object.
    bool first = true;
    for (const auto& progress : storage.progress_of(account->id)) {
        out << (first ? "\n" : ",\n") << json_string(progress.course)
            << ": {\"step\": " << progress.step
            << ", \"finished\": " << (progress.finished ? "true" : "false")
            << ", \"state\": " << driver::course_state_json(progress.state) << "}";
        first = false;
    }
    out << "\n}\n";
    return 0;
}

int Commands::assignment(const AccountCommands& commands, Storage& storage, std::ostream& out,
                         std::ostream& err) {
    // Checks only the form of the id. No catalogue is loaded here, so a course can be assigned
    // before any server offers it, and a mistyped but well-formed id is accepted.
    if (!valid_course_id(course_id_)) {
        err << "course: \"" << course_id_
            << "\" is not a course's id: an id is the name of the course's folder (or of its "
               "script without .toml), made of letters, digits, '-', '_' and '.'\n";
        return 2;
    }
    const auto account = storage.learner(name_);
    if (!account) {
        err << "course: there is no learner called \"" << name_
            << "\"; `course learners list` shows them\n";
        return 1;
    }
    if (account->role != Role::learner) {
        err << "course: \"" << name_
            << "\" is a trainer; trainers follow every course and are not assigned one\n";
        return 1;
    }
    if (commands.assign->parsed()) {
        // A course the learner already has changes only the message, and the status stays 0, so a
        // script can repeat the command. Taking back a course that is not assigned gives 1
        // instead.
        if (storage.assign_course(account->id, course_id_))
            out << "learner \"" << name_ << "\" may open the course \"" << course_id_ << "\"\n";
        else
            out << "learner \"" << name_ << "\" has the course \"" << course_id_ << "\" already\n";
        return 0;
    }
    if (!storage.unassign_course(account->id, course_id_)) {
        err << "course: the course \"" << course_id_ << "\" is not assigned to \"" << name_
            << "\"; `course learners list` shows their courses\n";
        return 1;
    }
    out << "learner \"" << name_ << "\" no longer has the course \"" << course_id_
        << "\" (their progress in it is kept)";
    // An empty assignment list means every course, so taking away the last one widens what the
    // learner may open. The message says so.
    if (storage.assigned_courses(account->id).empty())
        out << "; with no course assigned, they may open every course served";
    out << "\n";
    return 0;
}

// The listen address and the courses are checked before the database is opened and the work
// directory made, so a typing mistake leaves neither behind.
int Commands::serve(std::ostream& out, std::ostream& err) {
    const auto listen = parse_listen(listen_);
    if (!listen) {
        err << "course: --listen takes ADDR:PORT, such as 127.0.0.1:8080 or [::1]:8080\n";
        return 2;
    }
    Catalogue catalogue;
    try {
        // The catalogue cannot be empty after this: at least one path goes in, and load throws for
        // a folder without courses. The calls of front() below depend on that.
        catalogue = Catalogue::load(courses_.empty() ? std::vector{demo_script_} : courses_);
    } catch (const CatalogueError& error) {
        err << "course: " << error.what() << "\n";
        return 1;
    }
    Storage storage(db_.value_or(default_database_file()));

    // Print jobs are drawn in a private directory under $TMPDIR (/tmp when it is not set), so
    // that whatever a server that is killed leaves there goes with that directory.
    std::error_code temp_error;
    // The error code form does not throw when TMPDIR names something that is not a directory; /tmp
    // is used then.
    const std::filesystem::path temp = std::filesystem::temp_directory_path(temp_error);
    std::string work_template =
        ((temp_error ? std::filesystem::path("/tmp") : temp) / "course-serve-XXXXXX").string();
    // mkdtemp replaces the six X in place and returns the same buffer, so work points into
    // work_template, which must stay unchanged until the directory is removed at the end. The new
    // directory is open to this user alone.
    const char* work = ::mkdtemp(work_template.data());
    if (work == nullptr) {
        err << "course: cannot make a private directory in "
            << std::filesystem::path(work_template).parent_path().string()
            << " for printouts; set TMPDIR to a directory you can write to\n";
        return 1;
    }
    ServerSettings settings;
    settings.address = listen->first;
    settings.port = listen->second;
    // The first course fills this single-course setting, together with the pace and the work
    // directory; the whole list goes into settings.catalogue.
    settings.course = {catalogue.courses().front().script, pace_ms_, work};
    settings.catalogue = catalogue;
    // Minutes become milliseconds, so the default of 30 gives 1800000.
    settings.session.detached_wait =
        std::chrono::milliseconds(static_cast<long long>(detached_minutes_ * 60000.0));
    settings.behind_tls_proxy = behind_tls_proxy_;
    int status = 0;
    // The server is created inside this block so that it is destroyed before the work directory is
    // removed, also when start or run throws. Storage was created earlier and outlives it, as the
    // server uses it throughout.
    try {
        WebServer web(storage, settings);
        web.start();
        // A colon in the address means IPv6, which needs its brackets back in a URL: "::1" is
        // printed as "[::1]".
        const bool v6 = settings.address.find(':') != std::string::npos;
        std::string served;
        for (const auto& course : catalogue.courses())
            served +=
                (served.empty() ? "" : ", ") + course.id + " (" + course.script.string() + ")";
        // Printed after start has succeeded, with the port the server reports rather than the one
        // asked for. std::endl flushes the line, so a program reading this output sees it while
        // the server runs.
        out << "course serve: " << served << " on http://"
            << (v6 ? "[" + settings.address + "]" : settings.address) << ":" << web.port()
            << "/ (learners and progress in " << storage.name() << "); Ctrl-C stops" << std::endl;
        web.run(true);
        out << "course serve: stopped; every learner's progress is saved" << std::endl;
    } catch (const std::runtime_error& error) {
        err << "course: " << error.what() << "\n";
        status = 1;
    }
    // The error code keeps a failed clean-up from throwing, and the exit status still tells how
    // the server ended.
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return status;
}

}  // namespace server
