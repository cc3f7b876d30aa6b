// Whole courses headless: the demo course with its scripted learner and zero-length pauses,
// and the real length of a counting pause.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "driver/session.h"
#include "platform/pc/machine.h"

namespace {

const std::filesystem::path kDemo = std::filesystem::path(COURSE_BINARY_DIR) / "courses" / "demo";

void BM_DemoCourseHeadless(benchmark::State& state) {
    const auto progress = std::filesystem::temp_directory_path() / "course-bench-progress.toml";
    for (auto _ : state) {
        driver::RunOptions options;
        options.script = kDemo / "course.toml";
        options.frontend = "headless";
        options.keys = kDemo / "keys.txt";
        options.pace_ms = 0;
        options.fresh = true;
        options.progress = progress;
        options.printer = "file:/dev/null";  // the scripted learner expects a working printer
        std::ostringstream out, err;
        if (driver::run_course(options, out, err) != 0) {
            state.SkipWithError(("the demo course did not run: " + err.str()).c_str());
            break;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_DemoCourseHeadless)->Unit(benchmark::kMillisecond);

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
