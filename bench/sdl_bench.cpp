// The window front end: the time to show a changed screen, and the CPU that waiting for a
// key costs, at a plain key wait and at the blinking answer field. Runs under whatever video driver
// SDL picks; without a display it uses SDL's dummy driver (drawing into memory). `renderer:0`
// draws into the window surface where the driver offers one, `renderer:1` through SDL's
// renderer always; the CPU times of the drawing benchmarks are the whole process's (a GL done
// in software draws in threads of its own). See docs/performance.md.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "bench/answer_field.h"
#include "platform/frontends/sdl/sdl_host.h"

namespace {

using Clock = std::chrono::steady_clock;

void use_a_driver_that_works_here() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "dummy", 0);
}

// `renderer`: drawn through SDL's renderer, not into the window surface.
frontends::SdlOptions window_options(std::ostream& messages, bool sound, bool renderer = false) {
    frontends::SdlOptions options;
    options.sound = sound;
    options.messages = &messages;
    if (renderer) options.drawing = frontends::SdlDrawing::renderer;
    return options;
}

std::string window_label(const frontends::SdlHost& host) {
    return std::string(SDL_GetCurrentVideoDriver()) + " video, " + host.drawing_name() +
           ", scale " + std::to_string(host.scale());
}

pc::Display filled_display(pc::ScreenMode mode) {
    pc::Display display;
    display.set_mode(mode, true);
    if (mode == pc::ScreenMode::graphics) {
        for (int y = 0; y < 200; y += 4) display.graphics().line(0, y, 319, 199 - y, y & 3);
    } else {
        for (int row = 1; row <= 24; ++row) {
            display.set_foreground(row % 16);
            display.locate(row, 1);
            display.print(std::string(static_cast<std::size_t>(display.columns() - 1),
                                      static_cast<char>('A' + row)));
        }
    }
    return display;
}

// One character changes, then the window shows the screen: render, find what changed, draw
// and show it.
void BM_PresentChangedFrame(benchmark::State& state) {
    use_a_driver_that_works_here();
    std::ostringstream messages;
    frontends::SdlHost host(window_options(messages, false, state.range(1) != 0));
    const auto mode = static_cast<pc::ScreenMode>(state.range(0));
    pc::Display display = filled_display(mode);
    char ch = 'a';
    for (auto _ : state) {
        display.locate(25, 1);
        display.print(std::string(1, ch));
        ch = ch == 'z' ? 'a' : static_cast<char>(ch + 1);
        host.present(display);
    }
    state.SetLabel(window_label(host));
}
BENCHMARK(BM_PresentChangedFrame)
    ->ArgNames({"mode", "renderer"})
    ->MeasureProcessCPUTime()
    ->ArgsProduct({{static_cast<int>(pc::ScreenMode::text80),
                    static_cast<int>(pc::ScreenMode::graphics)},
                   {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Two different screens shown in turn (another background: nearly every pixel changes), so
// that the whole picture is drawn each time.
void BM_PresentWholeNewFrame(benchmark::State& state) {
    use_a_driver_that_works_here();
    std::ostringstream messages;
    frontends::SdlHost host(window_options(messages, false, state.range(1) != 0));
    const auto mode = static_cast<pc::ScreenMode>(state.range(0));
    pc::Display screens[2] = {filled_display(mode), filled_display(mode)};
    if (mode == pc::ScreenMode::graphics) {
        screens[1].graphics().set_background(1);
    } else {
        screens[1].set_background(4);
        screens[1].clear();
    }
    int shown = 0;
    for (auto _ : state) {
        shown ^= 1;
        screens[shown].touch();
        host.present(screens[shown]);
    }
    state.SetLabel(window_label(host));
}
BENCHMARK(BM_PresentWholeNewFrame)
    ->ArgNames({"mode", "renderer"})
    ->MeasureProcessCPUTime()
    ->ArgsProduct({{static_cast<int>(pc::ScreenMode::text80),
                    static_cast<int>(pc::ScreenMode::graphics)},
                   {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Showing an unchanged screen again: the window is not redrawn.
void BM_PresentUnchangedFrame(benchmark::State& state) {
    use_a_driver_that_works_here();
    std::ostringstream messages;
    frontends::SdlHost host(window_options(messages, false));
    const pc::Display display = filled_display(pc::ScreenMode::text80);
    for (auto _ : state) host.present(display);
}
BENCHMARK(BM_PresentUnchangedFrame)->Unit(benchmark::kNanosecond);

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Ten seconds of a program waiting for a key that does not come, as the machine waits: present
// the screen, then wait up to 100 ms for input. Reports the share of one core used (all
// threads of the process, the sound card's included when sound is on).
void BM_WaitForKey10s(benchmark::State& state) {
    use_a_driver_that_works_here();
    const bool sound = state.range(0) != 0;
    if (sound && !std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::ostringstream messages;
    frontends::SdlHost host(window_options(messages, sound));
    const pc::Display display = filled_display(pc::ScreenMode::text80);
    pc::Keyboard keyboard;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu_start = cpu_seconds();
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(10)) {
            host.present(display);
            host.collect_keys(keyboard, 100);
        }
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        cpu = cpu_seconds() - cpu_start;
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.SetLabel(
        std::string(SDL_GetCurrentVideoDriver()) + " video, " +
        (sound ? std::string(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "no") +
                     " audio"
               : std::string("no sound")));
}
BENCHMARK(BM_WaitForKey10s)
    ->ArgName("sound")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Ten seconds at the statement exercise's answer field, where the cursor blinks while the
// program waits for the learner's first answer: the share of one core used (all threads) and
// the idle waits for keys the program made in a second.
void BM_AnswerField10s(benchmark::State& state) {
    use_a_driver_that_works_here();
    std::ostringstream messages;
    frontends::SdlHost host(window_options(messages, false, state.range(0) != 0));
    for (auto _ : state) {
        const bench_support::FieldCost cost =
            bench_support::answer_field_cost(host, std::chrono::seconds(10));
        state.counters["cpu_percent"] = cost.cpu_percent;
        state.counters["waits_per_second"] = cost.waits_per_second;
    }
    state.SetLabel(window_label(host) + ", no sound");
}
BENCHMARK(BM_AnswerField10s)
    ->ArgName("renderer")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
