// A course run stopped from outside: by a signal, or killed outright at any moment. The
// learner's progress always parses and holds everything written before the last saved step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "driver/progress.h"
#include "tests/support/lesson_fixture.h"

extern char** environ;

namespace {

const std::filesystem::path kCourse =
    std::filesystem::path(COURSE_BINARY_DIR) / "courses/demo/course.toml";

// Starts the demo course headless with its scripted learner; snapshots make it slow enough
// to be stopped part-way.
pid_t start_demo(const test_support::TempDir& dir) {
    const std::string program = std::string(COURSE_BINARY_DIR) + "/course";
    const std::string keys = std::string(COURSE_SOURCE_DIR) + "/courses/demo/keys.txt";
    const std::string progress = (dir.path() / "progress.toml").string();
    const std::string shots = (dir.path() / "shots").string();
    const std::string printer = "file:" + (dir.path() / "printout.prn").string();
    std::vector<std::string> args = {
        program,  "run",       kCourse.string(), "--frontend", "headless",
        "--keys", keys,        "--progress",     progress,     "--snapshot-dir",
        shots,    "--printer", printer,          "--pace",     "0"};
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
    }
}

TEST(Reliability, SigtermEndsTheRunWithStatus143AndKeepsTheProgress) {
    test_support::TempDir dir;
    const pid_t pid = start_demo(dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    const int status = wait_for(pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        GTEST_SKIP() << "the run ended before the signal came";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of exiting";
    EXPECT_EQ(WEXITSTATUS(status), 143);
    expect_sound_progress(dir.path() / "progress.toml");
}

}  // namespace
