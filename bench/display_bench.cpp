// The emulated display's drawing and its snapshots: a full-screen flood fill, a 100x100
// picture placed, the staircase diagram's drawing strings, a screen of graphics text, and a
// screen written as PNG (and as text) the way --snapshot-dir writes one at every key wait.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/frontends/headless/headless_host.h"
#include "platform/frontends/headless/png.h"
#include "platform/frontends/headless/snapshots.h"
#include "platform/pc/display.h"
#include "platform/pc/drawing_string.h"
#include "platform/pc/machine.h"
#include "platform/pc/text_snapshot.h"

namespace {

// A fill that has to reach every pixel: the screen's frame is the only border, and a few
// bars inside make the scan lines stop and start again.
void BM_FloodFillFullScreen(benchmark::State& state) {
    pc::GraphicsScreen screen;
    for (auto _ : state) {
        state.PauseTiming();
        screen.clear();
        screen.box(0, 0, 319, 199, 3);
        for (int x = 40; x < 320; x += 40) screen.line(x, 20, x, 180, 3);
        state.ResumeTiming();
        screen.flood_fill(160, 10, 1, 3);
        benchmark::DoNotOptimize(screen.pixels().data());
    }
    state.counters["pixels"] = 320 * 200;
}
BENCHMARK(BM_FloodFillFullScreen)->Unit(benchmark::kMicrosecond);

// An image block of 100x100 pixels in all four colours (200 bits a row, 25 bytes).
std::vector<std::uint8_t> picture_100x100() {
    std::vector<std::uint8_t> block = {200, 0, 100, 0};
    for (int y = 0; y < 100; ++y)
        for (int b = 0; b < 25; ++b) block.push_back(static_cast<std::uint8_t>(y * 7 + b * 13));
    return block;
}

// arg 0: overwrite, 1: exclusive-or; the block sits at an odd x so its bytes are not aligned
// with the screen's.
void BM_PlacePicture100x100(benchmark::State& state) {
    pc::GraphicsScreen screen;
    const std::vector<std::uint8_t> block = picture_100x100();
    const auto mode = state.range(0) ? pc::PlaceMode::exclusive_or : pc::PlaceMode::overwrite;
    for (auto _ : state) {
        screen.place_image(block, 101, 50, mode);
        benchmark::DoNotOptimize(screen.pixels().data());
    }
}
BENCHMARK(BM_PlacePicture100x100)->ArgName("xor")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The drawing strings of the call-steps staircase: the treads and side faces of three steps
// with the pen moves between them, and the arrows of both result paths.
void BM_DrawingStringStaircase(benchmark::State& state) {
    const pc::DrawingStringNames arrows = {{"RARROW$", "H6 BD12 E6"}, {"LARROW$", "E6 BD12 H6"}};
    const std::vector<std::string> strings = {"BM 33,141",
                                              "C3 E+12 R+40 D+12 L+50",
                                              "B D+5 B L+20",
                                              "B U+35 B R+40",
                                              "C3 E+12 R+40 D+12 L+50",
                                              "B D+5 B L+20",
                                              "B U+35 B R+40",
                                              "C3 E+12 R+40 D+12 L+50",
                                              "B D+5 R+20",
                                              "BM 183,182",
                                              "C3 E10 U30 L10 D40",
                                              "B U13 B R48",
                                              "C3 E10 U30 L10 D40",
                                              "B U13 B R48",
                                              "C3 E10 U30 L10 D40",
                                              "BM 274,106",
                                              "XRARROW$;",
                                              "BM 181,169",
                                              "XLARROW$;",
                                              "BM 66,100",
                                              "XLARROW$;",
                                              "BM 149,66",
                                              "XRARROW$;",
                                              "BM 282,155",
                                              "E6 BL12 F6",
                                              "BM 313,168",
                                              "BL108 BU10 L24 XLARROW$;"};
    pc::GraphicsScreen screen;
    for (auto _ : state) {
        for (const std::string& commands : strings) pc::draw_string(screen, commands, arrows);
        benchmark::DoNotOptimize(screen.pixels().data());
    }
    state.counters["strings"] = static_cast<double>(strings.size());
}
BENCHMARK(BM_DrawingStringStaircase)->Unit(benchmark::kMicrosecond);

// 25 rows of 40 characters printed on the graphics screen (the last row without scrolling).
void BM_GraphicsTextScreen(benchmark::State& state) {
    pc::Display display;
    display.set_mode(pc::ScreenMode::graphics, true);
    display.poke(pc::kGraphicsTextColourAddress, 3);
    const std::string line = "Ask Conversational Questions, then list";  // 39 characters
    for (auto _ : state) {
        for (int row = 1; row <= 25; ++row) {
            display.locate(row, 1);
            display.print(line);
        }
        benchmark::DoNotOptimize(display.graphics().pixels().data());
    }
    state.counters["characters"] = 25.0 * static_cast<double>(line.size());
}
BENCHMARK(BM_GraphicsTextScreen)->Unit(benchmark::kMicrosecond);

// The screens a snapshot writes: 0 a full 80-column text screen in several colours with the
// cursor, 1 a graphics screen with pictures, lines and text.
void show_screen(pc::Display& display, int kind) {
    if (kind == 0) {
        display.set_mode(pc::ScreenMode::text80, true);
        display.set_background(1);
        display.clear();
        for (int row = 1; row <= 24; ++row) {
            display.set_foreground(row % 3 ? 15 : 14);
            display.locate(row, 1);
            display.print("Ask open questions that start with how, what or why; listen   " +
                          std::to_string(row));
        }
        display.locate(24, 20);
        display.set_cursor_visible(true);
    } else {
        display.set_mode(pc::ScreenMode::graphics, true);
        pc::GraphicsScreen& g = display.graphics();
        g.set_background(1);
        g.filled_box(32, 182, 182, 142, 2);
        g.filled_box(86, 141, 236, 101, 1);
        g.filled_box(140, 100, 290, 60, 2);
        for (int y = 0; y < 200; y += 25) g.line(0, y, 319, 199 - y, 3);
        g.place_image(picture_100x100(), 10, 10, pc::PlaceMode::overwrite);
        display.poke(pc::kGraphicsTextColourAddress, 3);
        for (int row = 20; row <= 23; ++row) {
            display.locate(row, 8);
            display.print("Introduce Yourself");
        }
    }
}

// The PNG file of one screen, made in memory by the snapshots' writer. arg changes: 0 the same
// screen again, 1 one character typed on row 12 between files (as at key waits), 2 every
// band made afresh (a writer's first file).
void BM_PngSnapshotEncode(benchmark::State& state) {
    pc::Display display;
    show_screen(display, static_cast<int>(state.range(0)));
    const int changes = static_cast<int>(state.range(1));
    std::size_t bytes = 0;
    frontends::DisplayPngWriter kept;
    char typed = 'a';
    for (auto _ : state) {
        if (changes == 1) {
            display.locate(12, 30);
            display.print(
                std::string(1, typed = typed == 'z' ? 'a' : static_cast<char>(typed + 1)));
        }
        if (changes == 2) {
            frontends::DisplayPngWriter fresh;
            bytes = fresh.encode(display).size();
        } else {
            bytes = kept.encode(display).size();
        }
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngSnapshotEncode)
    ->ArgNames({"graphics", "changes"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The RGB image the window and the terminal show, rendered afresh.
void BM_RenderDisplay(benchmark::State& state) {
    pc::Display display;
    show_screen(display, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(pc::render_display(display).pixels.data());
}
BENCHMARK(BM_RenderDisplay)->ArgName("graphics")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The text file's content: the screen as UTF-8 and its colour layer.
void BM_TextSnapshot(benchmark::State& state) {
    pc::Display display;
    show_screen(display, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(pc::text_snapshot(display));
        benchmark::DoNotOptimize(pc::colour_snapshot(display));
    }
}
BENCHMARK(BM_TextSnapshot)->ArgName("graphics")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One whole snapshot as --snapshot-dir writes it: the text file with its colour layer and the
// PNG file, into a directory in the system's temporary directory.
void BM_SnapshotFiles(benchmark::State& state) {
    frontends::HeadlessHost host;
    pc::Machine machine(host);
    show_screen(machine.display, static_cast<int>(state.range(0)));
    const auto dir = std::filesystem::temp_directory_path() / "course-bench-snapshots";
    std::filesystem::remove_all(dir);
    {
        frontends::SnapshotWriter snapshots(dir);
        snapshots.set_image_writer(frontends::display_png_snapshots());
        for (auto _ : state) snapshots.write(machine, "bench");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SnapshotFiles)->ArgName("graphics")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
