// The terminal front end on a pseudo-terminal (xterm-256color, 100 x 30): the bytes it sends
// for a one-line change and for a whole new screen, against an estimate of the least such a
// change needs; the time to build a graphics frame with chafa; the CPU that waiting for a key
// costs, at a plain key wait and at the blinking answer field; how close a pause comes to its
// length. See docs/performance.md.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/answer_field.h"
#include "bench/screens.h"
#include "platform/frontends/terminal/terminal_colours.h"
#include "platform/frontends/terminal/terminal_frame.h"
#include "platform/frontends/terminal/terminal_host.h"
#include "platform/pc/cp437.h"
#include "platform/pc/machine.h"
#include "tests/terminal/pty.h"

namespace {

using bench_support::fill_lines;
using bench_support::fill_text;
using Clock = std::chrono::steady_clock;

frontends::TerminalOptions on(const test_support::Pty& pty) {
    return {pty.terminal_fd(), pty.terminal_fd(), "xterm-256color"};
}

// A graphics screen as the lessons draw them: a framed picture and lines of text on the
// background, most rows plain.
void fill_picture_page(pc::Display& display, char seed) {
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().set_background(1);
    display.graphics().box(10, 10, 319, 199, 3);
    display.graphics().filled_box(24, 24, 140, 100, 1 + seed % 3);
    display.graphics().line(24, 100, 140, 24, 3 - seed % 3);
    for (int row = 15; row <= 22; ++row) {
        display.locate(row, 3);
        display.print(std::string(34, static_cast<char>(seed + row)));
    }
}

// An estimate of the least a terminal must be sent to turn frame `before` into `after` in
// 256 colours: for each run of changed cells a cursor move (a gap of unchanged cells shorter
// than a move is written over instead), a colour change wherever the colours change along the
// way (a blank's foreground does not count), and the characters.
std::size_t minimum_bytes(const frontends::TermFrame& before, const frontends::TermFrame& after) {
    using frontends::TermFrame;
    auto index = [](int colour) {
        return std::to_string(
            frontends::terminal_colour(colour, frontends::ColourDepth::indexed256));
    };
    constexpr int move_bytes = 8;  // "\x1b[RR;CCH"
    std::size_t bytes = 0;
    int fg = -1, bg = -1;
    for (int row = 1; row <= TermFrame::rows; ++row) {
        int last_written = -move_bytes - 1;
        for (int column = 1; column <= TermFrame::columns; ++column) {
            if (after.at(row, column) == before.at(row, column)) continue;
            const int gap = column - last_written - 1;
            const bool move = gap >= move_bytes;
            if (move) bytes += move_bytes;
            const int from = move ? column : last_written + 1;
            for (int c = from; c <= column; ++c) {
                const frontends::TermCell& cell = after.at(row, c);
                const bool fg_change = cell.ch != U' ' && cell.fg != fg, bg_change = cell.bg != bg;
                if (fg_change && bg_change)
                    bytes +=
                        ("\x1b[38;5;" + index(cell.fg) + ";48;5;" + index(cell.bg) + "m").size();
                else if (fg_change)
                    bytes += ("\x1b[38;5;" + index(cell.fg) + "m").size();
                else if (bg_change)
                    bytes += ("\x1b[48;5;" + index(cell.bg) + "m").size();
                if (fg_change) fg = cell.fg;
                bg = cell.bg;
                std::string utf8;
                pc::append_utf8(utf8, cell.ch);
                bytes += utf8.size();
            }
            last_written = column;
        }
    }
    return bytes;
}

// One line changes on a full screen, then the terminal is updated: 60 characters of a text
// screen, or 30 characters of graphics text (60 terminal columns).
void BM_BytesForOneLineChange(benchmark::State& state) {
    test_support::Pty pty(30, 100);
    frontends::TerminalHost host(on(pty));
    pc::Display display;
    if (state.range(0) == 1)
        fill_lines(display, 'A');
    else
        fill_text(display, 'A');
    host.present(display);
    pty.take();
    std::size_t bytes = 0, changes = 0;
    std::string text;
    frontends::FrameComposer composer;
    frontends::TermFrame before_last, after_last;
    for (auto _ : state) {
        state.PauseTiming();
        before_last = composer.compose(display);
        state.ResumeTiming();
        text = std::string(state.range(0) == 1 ? 30 : 60, static_cast<char>('a' + changes % 26));
        display.locate(state.range(0) == 1 ? 14 : 12, 5);
        display.print(text);
        host.present(display);
        state.PauseTiming();
        after_last = composer.compose(display);
        bytes += pty.take().size();
        ++changes;
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(changes);
    state.counters["minimum_bytes"] = static_cast<double>(minimum_bytes(before_last, after_last));
    state.SetLabel(state.range(0) == 1 ? "graphics text" : "80-column text");
}
BENCHMARK(BM_BytesForOneLineChange)
    ->ArgName("graphics")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// One character typed into an answer field, as the exercises type: the character where the
// cursor stood and the cursor (an underscore) after it, on a full 80-column text screen or
// in graphics text over a graphics screen of diagonal lines.
void BM_BytesForOneTypedCharacter(benchmark::State& state) {
    test_support::Pty pty(30, 100);
    frontends::TerminalHost host(on(pty));
    pc::Display display;
    const bool graphics = state.range(0) == 1;
    if (graphics)
        fill_lines(display, 'A');
    else
        fill_text(display, 'A');
    constexpr int kRow = 14, kFirstColumn = 5, kFieldWidth = 24;
    display.locate(kRow, kFirstColumn);
    display.print("_");
    host.present(display);
    pty.take();
    std::size_t bytes = 0, typed = 0;
    frontends::FrameComposer composer;
    frontends::TermFrame before_last, after_last;
    for (auto _ : state) {
        state.PauseTiming();
        before_last = composer.compose(display);
        state.ResumeTiming();
        const int column = kFirstColumn + static_cast<int>(typed % kFieldWidth);
        display.locate(kRow, column);
        display.print(std::string(1, static_cast<char>('A' + typed % 26)) + "_");
        host.present(display);
        state.PauseTiming();
        after_last = composer.compose(display);
        bytes += pty.take().size();
        ++typed;
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(typed);
    state.counters["minimum_bytes"] = static_cast<double>(minimum_bytes(before_last, after_last));
    state.SetLabel(graphics ? "graphics text" : "80-column text");
}
BENCHMARK(BM_BytesForOneTypedCharacter)
    ->ArgName("graphics")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// A whole new screen: two full screens in turn (on the text screen every character changes;
// on the graphics screens the pictures and text, over the same background).
void BM_BytesForFullRedraw(benchmark::State& state) {
    test_support::Pty pty(30, 100);
    frontends::TerminalHost host(on(pty));
    pc::Display first, second;
    if (state.range(0) == 1) {
        fill_lines(first, 'A');
        fill_lines(second, 'B');
    } else if (state.range(0) == 2) {
        fill_picture_page(first, 'A');
        fill_picture_page(second, 'B');
    } else {
        fill_text(first, 'A');
        fill_text(second, 'a');
    }
    std::size_t bytes = 0, redraws = 0;
    for (auto _ : state) {
        host.present(redraws % 2 == 0 ? first : second);
        state.PauseTiming();
        bytes += pty.take().size();
        ++redraws;
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(redraws);
    frontends::FrameComposer composer;
    state.counters["minimum_bytes"] =
        static_cast<double>(minimum_bytes(composer.compose(first), composer.compose(second)));
    const char* labels[] = {"80-column text", "graphics, lines over every row",
                            "graphics, picture and text"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_BytesForFullRedraw)
    ->ArgName("screen")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// Building the terminal frame of a graphics screen: chafa's symbols for 80 x 25 cells, then
// the text cells.
void BM_ComposeGraphicsFrame(benchmark::State& state) {
    frontends::FrameComposer composer;
    pc::Display display;
    fill_lines(display, 'A');
    for (auto _ : state) benchmark::DoNotOptimize(composer.compose(display));
}
BENCHMARK(BM_ComposeGraphicsFrame)->Unit(benchmark::kMicrosecond);

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Ten seconds of a program waiting for a key (the machine's loop: show the screen, wait up to
// 100 ms for input), then a key is typed. CPU of the whole process, as a share of one core.
void BM_WaitForKey10s(benchmark::State& state) {
    test_support::Pty pty(30, 100);
    frontends::TerminalHost host(on(pty));
    pc::Machine machine(host);
    fill_text(machine.display, 'A');
    machine.present();
    for (auto _ : state) {
        std::thread typist([&] {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            pty.type("k");
        });
        const double cpu_before = cpu_seconds();
        const auto wall_before = Clock::now();
        benchmark::DoNotOptimize(machine.wait_key());
        const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
        state.counters["cpu_percent"] = 100.0 * (cpu_seconds() - cpu_before) / wall;
        typist.join();
    }
}
BENCHMARK(BM_WaitForKey10s)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten seconds at the statement exercise's answer field, where the cursor blinks while the
// program waits for the learner's first answer. CPU of the whole process, as a share of one
// core, and the idle waits for keys the program made in a second.
void BM_AnswerField10s(benchmark::State& state) {
    test_support::Pty pty(30, 100);
    frontends::TerminalHost host(on(pty));
    for (auto _ : state) {
        const bench_support::FieldCost cost =
            bench_support::answer_field_cost(host, std::chrono::seconds(10));
        state.counters["cpu_percent"] = cost.cpu_percent;
        state.counters["waits_per_second"] = cost.waits_per_second;
    }
}
BENCHMARK(BM_AnswerField10s)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pause of 100 ms (the machine shows the screen, then the front end sleeps idle).
void BM_Pause100ms(benchmark::State& state) {
    test_support::Pty pty(30, 100);
    frontends::TerminalHost host(on(pty));
    pc::Machine machine(host);
    double worst_ms = 0;
    for (auto _ : state) {
        const auto before = Clock::now();
        machine.pause_ms(100);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        worst_ms = std::max(worst_ms, ms);
    }
    state.counters["worst_ms"] = worst_ms;
}
BENCHMARK(BM_Pause100ms)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
