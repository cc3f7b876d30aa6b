// The cost of saving the learner's progress: the demo course's steps with and without the
// save after every step, one save alone, one load, and the system calls of a save alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "driver/course_script.h"
#include "driver/progress.h"
#include "driver/session.h"
#include "platform/pc/display_image.h"

namespace {

const std::filesystem::path kDemo = std::filesystem::path(COURSE_BINARY_DIR) / "courses" / "demo";

double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The process's CPU time in the program itself and in the system (the file system's work).
struct CpuSplit {
    double user = 0, system = 0;
    static CpuSplit now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
        };
        return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
    }
};

// Counters per step or save: CPU time, and its part in the program and in the system.
void count_cpu(benchmark::State& state, const char* prefix, double cpu, const CpuSplit& start,
               double per) {
    const CpuSplit end = CpuSplit::now();
    const double n = static_cast<double>(state.iterations()) * per;
    state.counters[std::string(prefix) + "_us"] = cpu * 1e6 / n;
    state.counters[std::string(prefix) + "_user_us"] = (end.user - start.user) * 1e6 / n;
    state.counters[std::string(prefix) + "_system_us"] = (end.system - start.system) * 1e6 / n;
}

driver::RunOptions demo_run(const std::filesystem::path& progress) {
    driver::RunOptions options;
    options.script = kDemo / "course.toml";
    options.frontend = "headless";
    options.keys = kDemo / "keys.txt";
    options.pace_ms = 0;
    options.fresh = true;
    options.progress = progress;
    options.printer = "file:/dev/null";  // the scripted learner expects a working printer
    return options;
}

// The whole demo course with its scripted learner; `save:1` saves the progress after every
// step as a learner's run does, `save:0` saves nothing. `cpu_per_step_us` is the process's
// CPU time (every thread) over the run divided by the course's steps; `_user_us` and
// `_system_us` its parts in the program and in the system (the file system's work).
void BM_DemoCourseSteps(benchmark::State& state) {
    const char* place = std::getenv("COURSE_BENCH_DIR");
    const auto dir =
        (place ? std::filesystem::path(place) : std::filesystem::temp_directory_path()) /
        "course-bench-progress";
    std::filesystem::create_directories(dir);
    driver::RunOptions options = demo_run(dir / "progress.toml");
    options.keep_progress = state.range(0) != 0;
    const auto steps = static_cast<double>(driver::load_course_script(options.script).steps.size());
    double cpu = 0;
    const CpuSplit split = CpuSplit::now();
    for (auto _ : state) {
        std::ostringstream out, err;
        const double start = cpu_seconds();
        const int status = driver::run_course(options, out, err);
        cpu += cpu_seconds() - start;
        if (status != 0) {
            state.SkipWithError(("the demo course did not run: " + err.str()).c_str());
            break;
        }
    }
    count_cpu(state, "cpu_per_step", cpu, split, steps);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DemoCourseSteps)->ArgName("save")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same two runs in turn within every iteration, so that both meet the same load of a
// shared machine: `step_us` is the CPU time of a step without the save, `save_us` what the
// save adds to a step (the run's look at the old file included), `save_share_pct` the one
// against the other.
void BM_DemoCourseSaveShare(benchmark::State& state) {
    const char* place = std::getenv("COURSE_BENCH_DIR");
    const auto dir =
        (place ? std::filesystem::path(place) : std::filesystem::temp_directory_path()) /
        "course-bench-share";
    std::filesystem::create_directories(dir);
    driver::RunOptions options = demo_run(dir / "progress.toml");
    const auto steps = static_cast<double>(driver::load_course_script(options.script).steps.size());
    double cpu[2] = {0, 0};
    for (auto _ : state) {
        for (int keep = 0; keep < 2; ++keep) {
            options.keep_progress = keep != 0;
            std::ostringstream out, err;
            const double start = cpu_seconds();
            const int status = driver::run_course(options, out, err);
            cpu[keep] += cpu_seconds() - start;
            if (status != 0) {
                state.SkipWithError(("the demo course did not run: " + err.str()).c_str());
                return;
            }
        }
    }
    const double n = static_cast<double>(state.iterations()) * steps;
    state.counters["step_us"] = cpu[0] * 1e6 / n;
    state.counters["save_us"] = (cpu[1] - cpu[0]) * 1e6 / n;
    state.counters["save_share_pct"] = 100 * (cpu[1] - cpu[0]) / cpu[0];
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DemoCourseSaveShare)->Unit(benchmark::kMillisecond);

// The progress at the demo's end (every answer of the learner in the state) with a graphics
// screen of lines and text, as a step of the demo starts on; nothing when the demo cannot run.
std::optional<driver::Progress> demo_progress(const std::filesystem::path& file,
                                              benchmark::State& state) {
    const driver::RunOptions options = demo_run(file);
    std::ostringstream out, err;
    if (driver::run_course(options, out, err) != 0) {
        state.SkipWithError(("the demo course did not run: " + err.str()).c_str());
        return std::nullopt;
    }
    driver::Progress progress = *driver::load_progress(file, options.script);
    progress.finished = false;
    // A finished course keeps no screen: a graphics screen of the demo's kind instead.
    pc::Display display;
    display.set_mode(pc::ScreenMode::graphics, true);
    for (int y = 0; y < 200; y += 10) display.graphics().line(0, y, 319, 199 - y, 1 + y % 3);
    display.locate(3, 2);
    display.print("Prepare the call: what do you know?");
    progress.screen = pc::save_display(display);
    return progress;
}

std::filesystem::path bench_dir(const char* name) {
    // COURSE_BENCH_DIR chooses the file system (such as /dev/shm, where a flush costs nothing).
    const char* place = std::getenv("COURSE_BENCH_DIR");
    const auto dir =
        (place ? std::filesystem::path(place) : std::filesystem::temp_directory_path()) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

// One save alone, as a run makes it: the demo's progress (demo_progress), saved as the step
// moves on. `screen_changed:0` keeps the same screen; `:1` changes one byte of it before every
// save (a step that changes a little, such as a typed line); `:2` one byte in every 1024 (a
// step that changes the whole screen: every part of it is packed again).
void BM_SaveProgress(benchmark::State& state) {
    const auto dir = bench_dir("course-bench-save");
    const auto file = dir / "progress.toml";
    std::optional<driver::Progress> made = demo_progress(file, state);
    if (!made) return;
    driver::Progress& progress = *made;
    const auto screen_changes = state.range(0);
    driver::ProgressSaver saver(file);
    double cpu = 0;
    const CpuSplit split = CpuSplit::now();
    for (auto _ : state) {
        progress.step = (progress.step + 1) % 24;
        if (screen_changes == 1) progress.screen[progress.screen.size() - 9000] ^= 0x55;
        if (screen_changes == 2)
            for (std::size_t at = 0; at < progress.screen.size(); at += 1024)
                progress.screen[at] ^= 0x55;
        const double start = cpu_seconds();
        saver.save(progress);
        cpu += cpu_seconds() - start;
    }
    count_cpu(state, "cpu", cpu, split, 1);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveProgress)
    ->ArgName("screen_changed")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

// The progress file of BM_SaveProgress read back, as a run does once at its start (to go on,
// or with --fresh to see whether the old file must be put aside).
void BM_LoadProgress(benchmark::State& state) {
    const auto dir = bench_dir("course-bench-load");
    const auto file = dir / "progress.toml";
    const std::optional<driver::Progress> made = demo_progress(file, state);
    if (!made) return;
    driver::save_progress(file, *made);
    const std::filesystem::path script = kDemo / "course.toml";
    double cpu = 0;
    const CpuSplit split = CpuSplit::now();
    for (auto _ : state) {
        const double start = cpu_seconds();
        benchmark::DoNotOptimize(driver::load_progress(file, script));
        cpu += cpu_seconds() - start;
    }
    count_cpu(state, "cpu", cpu, split, 1);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadProgress)->Unit(benchmark::kMicrosecond);

// The least that a save of this kind costs the system, whatever the program does: the calls
// a save makes with nothing to make first. A file of 16 KB is written over in place and
// flushed (`fdatasync`), two exchanges of names make it the progress file and the last one
// the backup, and the directory is flushed, as driver::ProgressSaver does.
void BM_SaveCallsAlone(benchmark::State& state) {
    const char* place = std::getenv("COURSE_BENCH_DIR");
    const auto dir =
        (place ? std::filesystem::path(place) : std::filesystem::temp_directory_path()) /
        "course-bench-calls";
    std::filesystem::create_directories(dir);
    const std::string names[3] = {(dir / "progress.toml").string(),
                                  (dir / "progress.toml.bak").string(),
                                  (dir / "progress.toml.new").string()};
    std::string bytes(16384, ' ');
    int fds[3];
    for (int i = 0; i < 3; ++i) {
        fds[i] = ::open(names[i].c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fds[i] < 0 || ::pwrite(fds[i], bytes.data(), bytes.size(), 0) < 0) {
            state.SkipWithError("cannot make the files");
            return;
        }
    }
    const int directory = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    double cpu = 0;
    const CpuSplit split = CpuSplit::now();
    for (auto _ : state) {
        bytes[static_cast<std::size_t>(state.iterations()) % 4096] ^= 1;
        const double start = cpu_seconds();
        ::pwrite(fds[2], bytes.data(), bytes.size(), 0);
        ::fdatasync(fds[2]);
        ::renameat2(AT_FDCWD, names[2].c_str(), AT_FDCWD, names[0].c_str(), RENAME_EXCHANGE);
        std::swap(fds[2], fds[0]);
        ::renameat2(AT_FDCWD, names[2].c_str(), AT_FDCWD, names[1].c_str(), RENAME_EXCHANGE);
        std::swap(fds[2], fds[1]);
        ::fsync(directory);
        cpu += cpu_seconds() - start;
    }
    count_cpu(state, "cpu", cpu, split, 1);
    for (int fd : fds) ::close(fd);
    ::close(directory);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveCallsAlone)->Unit(benchmark::kMicrosecond);

// The least that any save keeping the learner's step through a power cut costs, whatever the
// file's design: 16 KB written in place into a file of that length and made durable, with
// no name changed. `dsync:0` flushes with `fdatasync` after the write, `dsync:1` writes
// through a file opened with O_DSYNC (the write returns once the bytes are on the disk).
void BM_DurableWriteAlone(benchmark::State& state) {
    const auto dir = bench_dir("course-bench-durable");
    const std::string name = (dir / "progress.toml").string();
    const bool dsync = state.range(0) != 0;
    std::string bytes(16384, ' ');
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) < 0 || ::fsync(fd) != 0) {
        state.SkipWithError("cannot make the file");
        return;
    }
    const int writer = dsync ? ::open(name.c_str(), O_WRONLY | O_DSYNC | O_CLOEXEC) : fd;
    double cpu = 0;
    const CpuSplit split = CpuSplit::now();
    for (auto _ : state) {
        bytes[static_cast<std::size_t>(state.iterations()) % 4096] ^= 1;
        const double start = cpu_seconds();
        ::pwrite(writer, bytes.data(), bytes.size(), 0);
        if (!dsync) ::fdatasync(fd);
        cpu += cpu_seconds() - start;
    }
    count_cpu(state, "cpu", cpu, split, 1);
    if (writer != fd) ::close(writer);
    ::close(fd);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DurableWriteAlone)->ArgName("dsync")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
