// The cost of saving the learner's progress: the demo course's steps with and without the
// save after every step, and one save alone.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <sstream>

#include "driver/course_script.h"
#include "driver/progress.h"
#include "driver/session.h"

namespace {

const std::filesystem::path kDemo = std::filesystem::path(COURSE_BINARY_DIR) / "courses" / "demo";

double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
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
// step as a learner's run does, `save:0` saves nothing. `cpu_us_per_step` is the process's
// CPU time (every thread) over the run divided by the course's steps.
void BM_DemoCourseSteps(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "course-bench-progress";
    std::filesystem::create_directories(dir);
    driver::RunOptions options = demo_run(dir / "progress.toml");
    options.keep_progress = state.range(0) != 0;
    const auto steps = static_cast<double>(driver::load_course_script(options.script).steps.size());
    double cpu = 0;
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
    state.counters["cpu_us_per_step"] =
        cpu * 1e6 / static_cast<double>(state.iterations()) / steps;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DemoCourseSteps)->ArgName("save")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One save alone: the demo's progress at its end (every answer of the learner in the state),
// saved as the step moves on.
void BM_SaveProgress(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "course-bench-save";
    std::filesystem::create_directories(dir);
    const auto file = dir / "progress.toml";
    driver::RunOptions options = demo_run(file);
    std::ostringstream out, err;
    if (driver::run_course(options, out, err) != 0) {
        state.SkipWithError(("the demo course did not run: " + err.str()).c_str());
        return;
    }
    driver::Progress progress = *driver::load_progress(file, options.script);
    progress.finished = false;
    double cpu = 0;
    for (auto _ : state) {
        progress.step = (progress.step + 1) % 24;
        const double start = cpu_seconds();
        driver::save_progress(file, progress);
        cpu += cpu_seconds() - start;
    }
    state.counters["cpu_us"] = cpu * 1e6 / static_cast<double>(state.iterations());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveProgress)->Unit(benchmark::kMicrosecond);

}  // namespace
