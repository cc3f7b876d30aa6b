// A course run stopped from outside: by a signal, or killed outright at any moment. The
// learner's progress always parses and holds everything written before the last saved step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "driver/course_script.h"
#include "driver/progress.h"
#include "tests/support/lesson_fixture.h"

extern char** environ;

namespace {

const std::filesystem::path kCourse =
    std::filesystem::path(COURSE_BINARY_DIR) / "courses/demo/course.toml";

// Starts the demo course headless with its scripted learner; snapshots make it slow enough
// to be stopped part-way. A pace above 0 makes its pauses take real time.
pid_t start_demo(const test_support::TempDir& dir, const std::string& pace = "0") {
    const std::string program = std::string(COURSE_BINARY_DIR) + "/course";
    const std::string keys = std::string(COURSE_SOURCE_DIR) + "/courses/demo/keys.txt";
    const std::string progress = (dir.path() / "progress.toml").string();
    const std::string shots = (dir.path() / "shots").string();
    const std::string printer = "file:" + (dir.path() / "printout.prn").string();
    std::vector<std::string> args = {
        program,  "run",       kCourse.string(), "--frontend", "headless",
        "--keys", keys,        "--progress",     progress,     "--snapshot-dir",
        shots,    "--printer", printer,          "--pace",     pace};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// What the saved progress must hold, given the step it reached.
void expect_sound_progress(const std::filesystem::path& file) {
    std::optional<driver::Progress> progress;
    ASSERT_NO_THROW(progress = driver::load_progress(file, kCourse)) << file;
    if (!progress) return;  // killed before the first step was saved
    // From the second step on, the save holds the screen the step starts on (load_progress
    // has checked that it is a whole screen).
    if (progress->step >= 1 && !progress->finished) {
        EXPECT_FALSE(progress->screen.empty()) << "at step " << progress->step;
    }
    // The steps of the demo course after which the learner's written work is in the state.
    struct Work {
        std::size_t from_step;
        std::string answer;
    };
    const Work answers[] = {{12, "What are your plans for the new shops?"},
                            {14, "You said waste is too high. What is th"},
                            {15, "Good morning, Lena. I am Kim Tran of B"}};
    if (progress->step >= 11) {
        EXPECT_EQ(progress->state.work_text_4[1], "OPEN THREE NEW SHOPS");
    }
    const Work* expected = nullptr;
    for (const auto& work : answers)
        if (progress->step >= work.from_step) expected = &work;
    if (expected) {
        EXPECT_EQ(progress->state.answer_text[1].substr(0, 38), expected->answer)
            << "at step " << progress->step;
    }
}

TEST(Reliability, KilledAtAnyMomentTheProgressParsesAndKeepsTheWork) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delay_ms(20, 1500);
    for (int run = 0; run < 8; ++run) {
        test_support::TempDir dir;
        const pid_t pid = start_demo(dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
        kill(pid, SIGKILL);
        wait_for(pid);
        expect_sound_progress(dir.path() / "progress.toml");
        if (std::filesystem::exists(dir.path() / "progress.toml.bak"))
            expect_sound_progress(dir.path() / "progress.toml.bak");
        // Beside them at most the killed run's own file between saves (removed by the next run).
        int others = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("progress.toml", 0) == 0 && name != "progress.toml" &&
                name != "progress.toml.bak") {
                ++others;
                EXPECT_EQ(name, "progress.toml.new-" + std::to_string(pid));
            }
        }
        EXPECT_LE(others, 1);
    }
}

TEST(Reliability, SigtermEndsTheRunWithStatus143AndKeepsTheProgress) {
    test_support::TempDir dir;
    // At a pace of 5 ms a step the demo takes minutes, so the signal always comes mid-run; it
    // is sent once the first step is saved, when the run is surely under way.
    const pid_t pid = start_demo(dir, "5");
    const auto progress = dir.path() / "progress.toml";
    for (int tries = 0; tries < 1000 && !std::filesystem::exists(progress); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(progress)) << "the run saved no progress in 10 s";
    kill(pid, SIGTERM);
    const int status = wait_for(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of exiting";
    EXPECT_EQ(WEXITSTATUS(status), 143);
    expect_sound_progress(progress);
}

// Runs the course binary headless with these arguments after `course run <demo>`, its output
// going to DIR/NAME.out and DIR/NAME.err.
pid_t start_course(const test_support::TempDir& dir, const std::string& name,
                   std::vector<std::string> more) {
    const std::string program = std::string(COURSE_BINARY_DIR) + "/course";
    std::vector<std::string> args = {program,  "run", kCourse.string(), "--frontend", "headless",
                                     "--pace", "0"};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = (dir.path() / (name + ".out")).string();
    const std::string err = (dir.path() / (name + ".err")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The process's state letter from /proc (R running, S waiting, Z ended).
char process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto end_of_name = stat.rfind(") ");
    return end_of_name == std::string::npos ? 'Z' : stat[end_of_name + 2];
}

// Headless at pace 0 the course never waits, except for a printer that takes no bytes: waits
// until the process has been waiting for a while (at most a minute).
bool waits_for_the_printer(pid_t pid) {
    int waiting = 0;
    for (int tries = 0; tries < 3000 && waiting < 3; ++tries) {
        const char state = process_state(pid);
        if (state == 'Z') return false;
        waiting = state == 'S' ? waiting + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return waiting >= 3;
}

TEST(Reliability, AStopWhileTheReportPrintsResumesAtTheReportAndPrintsIt) {
    test_support::TempDir dir;
    // The printer: a FIFO whose reader never reads, filled to the brim.
    const auto device = dir.path() / "lpt1";
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    const int reader = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int filler = open(device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(filler, 0);
    fcntl(filler, F_SETPIPE_SZ, 4096);
    const std::string block(512, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);

    // The scripted learner up to the key that starts the first report, and the rest.
    const std::string keys =
        test_support::read_file(std::filesystem::path(COURSE_SOURCE_DIR) / "courses/demo/keys.txt");
    const std::size_t report = keys.find("# The report of the questions goes to the printer");
    ASSERT_NE(report, std::string::npos);
    const auto before = dir.write("before.txt", keys.substr(0, report) + "{Space}\n");
    const auto after = dir.write("after.txt", keys.substr(report));
    const auto progress = dir.path() / "progress.toml";
    const auto& steps = driver::load_course_script(kCourse).steps;
    std::size_t report_step = 0;
    while (report_step < steps.size() && steps[report_step].program != "sales_call_report")
        ++report_step;

    const pid_t pid = start_course(dir, "stopped",
                                   {"--keys", before.string(), "--progress", progress.string(),
                                    "--printer", "device:" + device.string()});
    const bool waited = waits_for_the_printer(pid);
    kill(pid, SIGTERM);
    const int status = wait_for(pid);
    close(reader);
    const std::string out = test_support::read_file(dir.path() / "stopped.out");
    const std::string err = test_support::read_file(dir.path() / "stopped.err");
    ASSERT_TRUE(waited) << "the run did not wait for the printer\n" << out << err;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of exiting";
    EXPECT_EQ(WEXITSTATUS(status), 143) << out << err;
    EXPECT_NE(out.find("stopped by SIGTERM"), std::string::npos) << out;
    EXPECT_EQ(out.find("took no bytes"), std::string::npos) << "the stop waited for the time-out";
    EXPECT_EQ(err.find("error #"), std::string::npos) << "the stop was taken for an error\n" << err;
    EXPECT_EQ(driver::load_progress(progress, kCourse)->step, report_step);

    // The next run goes on at the report and prints it.
    const auto printout = dir.path() / "printout.prn";
    const pid_t resumed = start_course(dir, "resumed",
                                       {"--keys", after.string(), "--progress", progress.string(),
                                        "--printer", "file:" + printout.string()});
    const int resumed_status = wait_for(resumed);
    const std::string resumed_out = test_support::read_file(dir.path() / "resumed.out");
    ASSERT_TRUE(WIFEXITED(resumed_status));
    EXPECT_EQ(WEXITSTATUS(resumed_status), 0)
        << resumed_out << test_support::read_file(dir.path() / "resumed.err");
    EXPECT_NE(resumed_out.find("going on at step " + std::to_string(report_step + 1) + " of"),
              std::string::npos)
        << resumed_out;
    EXPECT_NE(test_support::read_file(printout).find("What are your plans for the new shops?"),
              std::string::npos);
}

}  // namespace
