// Whole courses headless: the demo course with its scripted learner and zero-length pauses,
// without and with snapshots, and the real length of a counting pause.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/session.h"
#include "platform/pc/machine.h"

namespace {

const std::filesystem::path kDemo = std::filesystem::path(COURSE_BINARY_DIR) / "courses" / "demo";

// The demo course with its scripted learner, zero-length pauses and printouts to /dev/null;
// with snapshots at every key wait when a directory is given. False (and an error on the
// benchmark) when it did not run to the end.
bool run_demo(benchmark::State& state, std::optional<std::filesystem::path> snapshot_dir = {}) {
    driver::RunOptions options;
    options.script = kDemo / "course.toml";
    options.frontend = "headless";
    options.keys = kDemo / "keys.txt";
    options.pace_ms = 0;
    options.fresh = true;
    options.progress = std::filesystem::temp_directory_path() / "course-bench-progress.toml";
    options.printer = "file:/dev/null";  // the scripted learner expects a working printer
    options.snapshot_dir = std::move(snapshot_dir);
    std::ostringstream out, err;
    if (driver::run_course(options, out, err) == 0) return true;
    state.SkipWithError(("the demo course did not run: " + err.str()).c_str());
    return false;
}

// CPU time of the whole process so far (user and system), in milliseconds.
double process_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_DemoCourseHeadless(benchmark::State& state) {
    for (auto _ : state)
        if (!run_demo(state)) break;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_DemoCourseHeadless)->Unit(benchmark::kMillisecond);

// CPU time (user and system) of one `course run` process of the demo course, from wait4;
// with --snapshot-dir when a directory is given. A negative time when it did not succeed.
double course_process_cpu_ms(const std::optional<std::filesystem::path>& snapshot_dir) {
    const std::string course = std::string(COURSE_BINARY_DIR) + "/course";
    const std::string script = (kDemo / "course.toml").string(),
                      keys = (kDemo / "keys.txt").string();
    const std::string progress =
        (std::filesystem::temp_directory_path() / "course-bench-progress.toml").string();
    std::vector<std::string> args = {
        course,   "run", script,      "--frontend",     "headless", "--keys",     keys,
        "--pace", "0",   "--printer", "file:/dev/null", "--fresh",  "--progress", progress};
    if (snapshot_dir) args.insert(args.end(), {"--snapshot-dir", snapshot_dir->string()});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, course.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What --snapshot-dir costs, as whole processes: each iteration runs `course` on the demo
// course without snapshots, then with them into a new directory (a text and a PNG file at
// every key wait), and takes each process's CPU time (user and system). `ratio` is the median
// with snapshots over the median without; `files` what one run writes. The directories are
// removed outside the counts. The directory is the system's temporary one (TMPDIR).
void BM_DemoCourseSnapshotCost(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() / "course-bench-snapshots";
    std::filesystem::remove_all(root);
    std::vector<double> plain, snapshots;
    std::size_t files = 0;
    for (auto _ : state) {
        const auto dir = root / std::to_string(plain.size() + 1);
        const double without = course_process_cpu_ms({});
        const double with = course_process_cpu_ms(dir);
        if (without < 0 || with < 0) {
            state.SkipWithError("the demo course did not run (run build/default/course by hand)");
            break;
        }
        plain.push_back(without);
        snapshots.push_back(with);
        state.PauseTiming();
        files = static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                       std::filesystem::directory_iterator()));
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(root);
    state.counters["plain_cpu_ms"] = median(plain);
    state.counters["snapshots_cpu_ms"] = median(snapshots);
    state.counters["ratio"] = median(snapshots) / median(plain);
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_DemoCourseSnapshotCost)->Unit(benchmark::kMillisecond)->Iterations(21);

// The same inside one process (no start-up of the program): the CPU of the runs themselves.
void BM_DemoCourseSnapshotCostInProcess(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() / "course-bench-snapshots";
    std::filesystem::remove_all(root);
    double plain_ms = 0, snapshots_ms = 0;
    int n = 0;
    for (auto _ : state) {
        const auto dir = root / std::to_string(++n);
        double start = process_cpu_ms();
        if (!run_demo(state)) break;
        plain_ms += process_cpu_ms() - start;
        start = process_cpu_ms();
        if (!run_demo(state, dir)) break;
        snapshots_ms += process_cpu_ms() - start;
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(root);
    state.counters["plain_cpu_ms"] = plain_ms / n;
    state.counters["snapshots_cpu_ms"] = snapshots_ms / n;
    state.counters["ratio"] = snapshots_ms / plain_ms;
}
BENCHMARK(BM_DemoCourseSnapshotCostInProcess)->Unit(benchmark::kMillisecond)->Iterations(21);

// A pause of 500 counting steps at the default step length, on a host that really sleeps.
class SleepingHost final : public pc::Host {
  public:
    bool interactive() const override { return false; }
    void present(const pc::Display&) override {}
    void collect_keys(pc::Keyboard&, int) override {}
    void sleep_ms(double ms) override {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
    }
    void play_tone(double, double ms) override { sleep_ms(ms); }
};

void BM_CountPause500(benchmark::State& state) {
    SleepingHost host;
    pc::Machine machine(host);
    for (auto _ : state) machine.count_pause(500);
    state.counters["nominal_ms"] = 500 * machine.step_ms();
}
BENCHMARK(BM_CountPause500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
