// Graphics screens in the terminal front end, by the way they are shown: the bytes one whole
// new graphics screen costs as block symbols, sixels, a kitty image or an iTerm2 image, and
// the time to build and send it. The front end runs on a pseudo-terminal of 100 x 30 cells of
// 8 x 16 or 10 x 20 pixels, as xterm-256color. See docs/performance.md.
#include <benchmark/benchmark.h>
#include <sys/ioctl.h>

#include <string>

#include "bench/screens.h"
#include "platform/frontends/terminal/terminal_host.h"
#include "platform/frontends/terminal/terminal_images.h"
#include "platform/pc/display.h"
#include "tests/terminal/pty.h"

namespace {

using bench_support::fill_lines;
using frontends::GraphicsChoice;

// A graphics page as the lessons draw one: a frame, a picture block with a line across it and
// eight lines of text on the background.
void fill_picture_page(pc::Display& display, char seed) {
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().set_background(1);
    display.graphics().box(10, 10, 309, 189, 3);
    display.graphics().filled_box(24, 24, 140, 100, 1 + seed % 3);
    display.graphics().line(24, 100, 140, 24, 3 - seed % 3);
    for (int row = 15; row <= 22; ++row) {
        display.locate(row, 3);
        display.print(std::string(34, static_cast<char>(seed + row)));
    }
}

// Two screens shown in turn, each a whole new screen for the terminal.
void BM_BytesPerGraphicsScreen(benchmark::State& state) {
    const auto choice = static_cast<GraphicsChoice>(state.range(0));
    const int cell_width = static_cast<int>(state.range(1));
    const int cell_height = cell_width * 2;
    test_support::Pty pty(30, 100);
    winsize size{30, 100, static_cast<unsigned short>(100 * cell_width),
                 static_cast<unsigned short>(30 * cell_height)};
    ioctl(pty.terminal_fd(), TIOCSWINSZ, &size);
    frontends::TerminalOptions options{pty.terminal_fd(), pty.terminal_fd(), "xterm-256color"};
    options.graphics = choice;
    frontends::TerminalHost host(options);
    pc::Display first, second;
    if (state.range(2) == 0) {
        fill_picture_page(first, 'A');
        fill_picture_page(second, 'B');
    } else {
        fill_lines(first, 'A');
        fill_lines(second, 'B');
    }
    host.present(second);
    pty.take();
    std::size_t bytes = 0, screens = 0;
    for (auto _ : state) {
        host.present(screens % 2 == 0 ? first : second);
        state.PauseTiming();
        bytes += pty.take().size();
        ++screens;
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(screens);
    state.SetLabel(std::string(frontends::graphics_name(host.graphics())) + ", " +
                   std::to_string(cell_width) + "x" + std::to_string(cell_height) + " cells, " +
                   (state.range(2) == 0 ? "picture page" : "lines over every row"));
}
BENCHMARK(BM_BytesPerGraphicsScreen)
    ->ArgNames({"way", "cell_width", "screen"})
    ->ArgsProduct(
        {{static_cast<int>(GraphicsChoice::symbols), static_cast<int>(GraphicsChoice::sixels),
          static_cast<int>(GraphicsChoice::kitty), static_cast<int>(GraphicsChoice::iterm)},
         {8, 10},
         {0, 1}})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

}  // namespace
