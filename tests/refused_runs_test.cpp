// Runs that cannot go on: a place for the progress or the printouts that cannot be used, and
// progress files that do not fit the course. Each ends with status 1 and one message that
// names the file or setting and what to do; a progress file is left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/progress.h"
#include "tests/support/lesson_fixture.h"

extern char** environ;

namespace {

using test_support::read_file;
using test_support::TempDir;

const char* kCourse = R"(
[course]
data = "data"
text = "UNIT1.DAT"
[state]
prompt_position = "2579"
prompt_texts = ["", "", "", "Space or Q"]
case_sex = "F"
[[step]]
program = "pronoun_setup"
state = { next_step = 3 }
[[step]]
program = "pronoun_setup"
state = { next_step = 3 }
)";

// One run of the `course` program in a directory of its own.
struct Setting {
    TempDir dir;
    std::filesystem::path script = [this] {
        dir.write("data/unit1.dat", test_support::records({"x", ">"}));
        dir.write("keys.txt", "  ");
        return dir.write("course.toml", kCourse);
    }();
    std::filesystem::path progress = dir.path() / "progress.toml";
    std::vector<std::string> options = {"--printer", "none"};
    std::map<std::string, std::optional<std::string>> environment = {
        {"HOME", dir.path().string()},
        {"XDG_STATE_HOME", (dir.path() / "state").string()},
        {"XDG_DATA_HOME", (dir.path() / "share").string()}};
    std::filesystem::path working_directory = dir.path();
    bool remove_working_directory = false;

    // A progress file of this course, one line of it replaced.
    void progress_with(const std::string& key, const std::string& line) {
        driver::Progress saved;
        saved.course = driver::progress_course_id(script);
        saved.step = 1;
        saved.open_text = "UNIT1.DAT";
        driver::save_progress(progress, saved);
        std::string text = read_file(progress);
        const std::size_t at = text.find("\n" + key + " = ") + 1;
        text.replace(at, text.find('\n', at) - at, line);
        dir.write(progress.filename().string(), text);
        std::filesystem::remove(progress.string() + ".bak");
    }
};

struct Outcome {
    int status = -1;
    std::string messages;  // standard output and standard error
};

Outcome run_course(const Setting& setting) {
    std::vector<std::string> args = {std::string(COURSE_BINARY_DIR) + "/course",
                                     "run",
                                     setting.script.string(),
                                     "--frontend",
                                     "headless",
                                     "--keys",
                                     (setting.dir.path() / "keys.txt").string()};
    if (!setting.progress.empty()) {
        args.push_back("--progress");
        args.push_back(setting.progress.string());
    }
    args.insert(args.end(), setting.options.begin(), setting.options.end());
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        variables[text.substr(0, text.find('='))] = text.substr(text.find('=') + 1);
    }
    for (const auto& [name, value] : setting.environment) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> env;
    for (const auto& [name, value] : variables) env.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const auto output = setting.dir.path() / "messages.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        if (chdir(setting.working_directory.c_str()) != 0) _exit(90);
        if (setting.remove_working_directory && rmdir(setting.working_directory.c_str()) != 0)
            _exit(91);
        execve(argv[0], argv.data(), envp.data());
        _exit(92);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.messages = read_file(output);
    return outcome;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Refusal {
    const char* name;
    std::function<void(Setting&)> set_up;
    std::string message;  // part of the one message the run ends with
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class RefusedRun : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedRun, EndsWithStatus1AndOneMessageSayingWhatToDo) {
    Setting setting;
    GetParam().set_up(setting);
    const bool had_progress =
        !setting.progress.empty() && std::filesystem::is_regular_file(setting.progress);
    const std::string progress_before = had_progress ? read_file(setting.progress) : "";
    const Outcome outcome = run_course(setting);
    EXPECT_EQ(outcome.status, 1) << outcome.messages;
    EXPECT_NE(outcome.messages.find(GetParam().message), std::string::npos) << outcome.messages;
    EXPECT_EQ(count(outcome.messages, "course: "), 1u) << outcome.messages;
    EXPECT_LE(count(outcome.messages, "the progress file"), 1u) << outcome.messages;
    if (had_progress) {
        EXPECT_EQ(read_file(setting.progress), progress_before);
    }
    if (had_progress) {
        for (const auto& entry :
             std::filesystem::directory_iterator(setting.progress.parent_path()))
            EXPECT_EQ(entry.path().string().find(".new-"), std::string::npos) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRun,
    ::testing::Values(
        Refusal{"ProgressIsADirectory",
                [](Setting& s) { std::filesystem::create_directory(s.progress); },
                "progress.toml is a directory; give a file with --progress (such as"},
        Refusal{"ProgressIsADirectoryWithFresh",
                [](Setting& s) {
                    std::filesystem::create_directory(s.progress);
                    s.options.push_back("--fresh");
                },
                "progress.toml is a directory; give a file with --progress"},
        Refusal{"NoHomeAndATemporaryDirectoryThatIsNotThere",
                [](Setting& s) {
                    s.options = {"--printer", "none"};
                    s.environment["HOME"] = std::nullopt;
                    s.environment["XDG_STATE_HOME"] = std::nullopt;
                    s.environment["TMPDIR"] = (s.dir.path() / "nowhere").string();
                    s.progress.clear();
                },
                "cannot be used (No such file or directory); set HOME or XDG_STATE_HOME, or give "
                "the progress file with --progress FILE"},
        Refusal{"NoHomeAndTheCurrentDirectoryDeletedForPrintouts",
                [](Setting& s) {
                    s.options.clear();  // the default printer: PDFs in the printout directory
                    s.environment["HOME"] = std::nullopt;
                    s.environment["XDG_DATA_HOME"] = std::nullopt;
                    s.working_directory = s.dir.path() / "gone";
                    std::filesystem::create_directory(s.working_directory);
                    s.remove_working_directory = true;
                },
                "the current directory cannot be used (No such file or directory); set HOME or "
                "XDG_DATA_HOME, or choose where printouts go with --printer"},
        Refusal{"StepPastTheEnd", [](Setting& s) { s.progress_with("step", "step = 999"); },
                "progress.toml is damaged (`step` is 999, but this course's steps are 0 to 1); "
                "run the course with --fresh"},
        Refusal{"StepOfTheEndButNotFinished",
                [](Setting& s) { s.progress_with("step", "step = 2"); },
                "is damaged (`step` is 2, but this course's steps are 0 to 1)"},
        Refusal{"NegativeStep", [](Setting& s) { s.progress_with("step", "step = -1"); },
                "is damaged (`step` is -1; it must be a whole number from 0)"},
        Refusal{"StepNotWhole", [](Setting& s) { s.progress_with("step", "step = 13.5"); },
                "is damaged (`step` is 13.5; it must be a whole number from 0)"},
        Refusal{"StepAsAString", [](Setting& s) { s.progress_with("step", "step = \"1\""); },
                "is damaged (`step` is '1'; it must be a whole number from 0)"},
        Refusal{"FinishedAsAString",
                [](Setting& s) { s.progress_with("finished", "finished = \"no\""); },
                "is damaged (`finished` is 'no'; it must be true or false)"},
        Refusal{"TextNotOnTheCourseDisk",
                [](Setting& s) { s.progress_with("text", "text = \"NOPE.DAT\""); },
                "progress.toml is damaged (`text` names the course text file \"NOPE.DAT\", "
                "which is not on the course disk); run the course with --fresh"},
        Refusal{"FreshButTheDamagedFileCannotBeMovedAside",
                [](Setting& s) {
                    // No room in the name for ".damaged-1" (a file system's longest name).
                    s.progress = s.dir.write(std::string(250, 'p'), "garbage = [");
                    s.options.push_back("--fresh");
                },
                "aside as " + std::string(250, 'p') +
                    ".damaged-1: File name too long; move or remove it yourself, or give "
                    "another file with --progress"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressPlace, ABareFileNameIsInTheCurrentDirectory) {
    Setting setting;
    setting.progress = "p.toml";
    const Outcome outcome = run_course(setting);
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    EXPECT_TRUE(driver::load_progress(setting.dir.path() / "p.toml", setting.script)->finished);
}

}  // namespace
