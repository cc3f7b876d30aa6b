// The window under SDL's dummy video driver: the picture it shows against the PNG renderer's
// image, redraws, keys from window events, screenshots, closing the window, a missing display,
// and a whole course run in the window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "driver/session.h"
#include "platform/frontends/headless/png.h"
#include "platform/frontends/sdl/screenshots.h"
#include "platform/frontends/sdl/sdl_host.h"
#include "platform/pc/errors.h"
#include "tests/sdl/scoped_env.h"
#include "tests/support/lesson_fixture.h"
#include "tests/support/small_courses.h"

namespace {

using frontends::SdlDrawing;
using frontends::SdlHost;
using frontends::SdlOptions;

using sdl_test::ScopedEnv;

struct Window : ::testing::Test {
    std::ostringstream messages;
    test_support::TempDir dir;
    // SDL's dummy video driver unless another is given (SDL_VIDEODRIVER=x11 runs these against an X
    // server).
    ScopedEnv video{"SDL_VIDEODRIVER", ScopedEnv::current_or("SDL_VIDEODRIVER", "dummy")};
    ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    SdlOptions options(int scale = 2, bool aspect = false) {
        SdlOptions o;
        o.scale = scale;
        o.aspect = aspect;
        o.sound = false;
        o.messages = &messages;
        o.screenshot_dir = dir.path() / "shots";
        return o;
    }
};

pc::Display text_display(pc::ScreenMode mode) {
    pc::Display display;
    display.set_mode(mode, true);
    display.set_foreground(14);
    display.set_background(1);
    display.clear();
    display.locate(3, 5);
    display.print("Hello \xDB\xB1\xDC\x19\x1A");
    display.set_foreground(12);
    display.set_background(6);
    display.locate(25, 1);
    display.print("bottom row, red on brown");
    display.locate(10, 20);
    display.set_cursor_visible(true);
    return display;
}

pc::Display graphics_display() {
    pc::Display display;
    display.set_mode(pc::ScreenMode::graphics, true);
    auto& screen = display.graphics();
    screen.set_background(1);
    screen.set_palette(1);
    screen.clear();
    screen.line(0, 0, 319, 199, 3);
    screen.filled_box(20, 30, 80, 90, 2);
    screen.box(100, 10, 300, 190, 1);
    display.locate(12, 3);
    display.print("Graphics text");
    return display;
}

// Every window pixel equals the image pixel it magnifies: `sx` by `sy` window pixels per image
// pixel.
::testing::AssertionResult shows(const pc::Image& window, const pc::Image& image, int sx, int sy) {
    if (window.width != image.width * sx || window.height != image.height * sy)
        return ::testing::AssertionFailure()
               << "window " << window.width << "x" << window.height << ", image " << image.width
               << "x" << image.height << " at " << sx << "x" << sy;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            if (window.at(x, y) != image.at(x / sx, y / sy))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << window.at(x, y)
                       << ", the image has " << image.at(x / sx, y / sy);
    return ::testing::AssertionSuccess();
}

// The picture at the largest integer scale the window holds, centred, black around it: every
// window pixel inside equals the image pixel it magnifies.
::testing::AssertionResult shows_centred(const pc::Image& window, const pc::Image& image) {
    const int scale = std::max(1, std::min(window.width / 640, window.height / 400));
    const int sx = 640 / image.width * scale, sy = 400 / image.height * scale;
    const int left = (window.width - image.width * sx) / 2;
    const int top = (window.height - image.height * sy) / 2;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const bool inside =
                x >= left && x < left + image.width * sx && y >= top && y < top + image.height * sy;
            const std::uint32_t expected = inside ? image.at((x - left) / sx, (y - top) / sy) : 0;
            if (window.at(x, y) != expected)
                return ::testing::AssertionFailure()
                       << "window " << window.width << "x" << window.height << ": pixel " << x
                       << "," << y << " is " << std::hex << window.at(x, y) << ", should be "
                       << expected;
        }
    return ::testing::AssertionSuccess();
}

const char* drawing_name(SdlDrawing drawing) {
    return drawing == SdlDrawing::renderer ? "by the renderer" : "into the window surface";
}

TEST_F(Window, ShowsTheRenderedScreenPixelForPixel) {
    // At scale 1 an 80-column pixel is 1x2 window pixels, a 40-column or graphics pixel 2x2.
    struct Case {
        const char* name;
        pc::Display display;
        int scale, sx, sy;
    };
    const Case cases[] = {
        {"80 columns, line-doubled", text_display(pc::ScreenMode::text80), 2, 1, 2},
        {"40 columns, doubled", text_display(pc::ScreenMode::text40), 2, 2, 2},
        {"graphics, doubled", graphics_display(), 2, 2, 2},
        {"80 columns at scale 1", text_display(pc::ScreenMode::text80), 1, 1, 2},
        {"graphics at scale 3", graphics_display(), 3, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SdlHost host(options(c.scale));
        if (host.scale() != c.scale)
            std::cout << c.name << ": the screen only takes scale " << host.scale() << "\n";
        host.present(c.display);
        EXPECT_TRUE(shows(host.read_window(), pc::render_display(c.display), c.sx * host.scale(),
                          c.sy * host.scale()));
    }
}

TEST_F(Window, FollowsModeChanges) {
    SdlHost host(options());
    pc::Display display = text_display(pc::ScreenMode::text80);
    host.present(display);
    display = graphics_display();
    display.touch();
    host.present(display);
    EXPECT_TRUE(shows(host.read_window(), pc::render_display(display), 4, 4));
}

TEST_F(Window, RedrawsOnlyWhenTheScreenChanged) {
    // Two displays that have seen the same number of changes: the window takes the second for
    // the first unchanged, until it changes.
    SdlHost host(options());
    pc::Display first, second;
    first.set_foreground(2);
    second.set_foreground(4);
    first.print("first");
    second.print("other");
    ASSERT_EQ(first.revision(), second.revision());
    host.present(first);
    host.present(second);
    EXPECT_TRUE(shows(host.read_window(), pc::render_display(first), 2, 4));
    second.touch();
    host.present(second);
    EXPECT_TRUE(shows(host.read_window(), pc::render_display(second), 2, 4));
}

TEST_F(Window, At4To3TheWindowIsTallerAndStillShowsTheScreen) {
    SdlHost host(options(2, true));
    pc::Display display;
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().set_background(5);
    display.graphics().clear();
    display.graphics().filled_box(0, 100, 319, 199, 3);  // the lower half in colour 3
    host.present(display);
    const pc::Image window = host.read_window();
    ASSERT_EQ(window.width, 1280);
    ASSERT_EQ(window.height, 960);
    EXPECT_EQ(window.at(640, 200), pc::pc_colour_rgb(5));
    EXPECT_EQ(window.at(640, 900),
              pc::pc_colour_rgb(pc::graphics_pixel_colour(3, 5, display.graphics().palette())));
}

void push_key(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Changes the window's size and handles the window's events until it has taken it (at once
// under the dummy driver; an X server tells it a moment later).
void resize(SdlHost& host, int width, int height) {
    SDL_SetWindowSize(host.window(), width, height);
    pc::Keyboard keyboard;
    int w = 0, h = 0;
    for (int tries = 0; tries < 50 && (w != width || h != height); ++tries) {
        host.collect_keys(keyboard, 20);
        SDL_GetWindowSize(host.window(), &w, &h);
    }
    host.collect_keys(keyboard, 0);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
}

// Alt+Enter, and the window's events handled until its size has changed, or for a while
// (back from full screen the dummy driver keeps the full screen's size).
void toggle_fullscreen(SdlHost& host) {
    int w = 0, h = 0;
    SDL_GetWindowSize(host.window(), &w, &h);
    push_key(SDLK_RETURN, KMOD_LALT);
    pc::Keyboard keyboard;
    int now_w = w, now_h = h;
    for (int tries = 0; tries < 10 && now_w == w && now_h == h; ++tries) {
        host.collect_keys(keyboard, 20);
        SDL_GetWindowSize(host.window(), &now_w, &now_h);
    }
    host.collect_keys(keyboard, 20);
    EXPECT_TRUE(keyboard.empty());
}

// Small changes one after another, as a program makes them (a character typed, the cursor
// moved, two far-apart cells), the window made larger, full screen and back, the mode changed:
// after each the window shows the new screen exactly, with no pixel left from before, drawn either
// way.
TEST_F(Window, SmallChangesLeaveNoStalePixels) {
    const std::pair<const char*, std::function<void(pc::Display&)>> steps[] = {
        {"a character typed", [](pc::Display& d) { d.locate(3, 11), d.print("x"); }},
        {"the cursor hidden", [](pc::Display& d) { d.set_cursor_visible(false); }},
        {"the cursor shown elsewhere",
         [](pc::Display& d) { d.locate(20, 70), d.set_cursor_visible(true); }},
        {"a cell in the last column",
         [](pc::Display& d) { d.set_foreground(10), d.locate(1, 80), d.print("\xDB"); }},
        {"two cells far apart",
         [](pc::Display& d) { d.locate(1, 1), d.print("A"), d.locate(25, 40), d.print("B"); }},
        {"the window made larger", nullptr},
        {"a character typed after that", [](pc::Display& d) { d.locate(12, 40), d.print("y"); }},
        {"full screen", nullptr},
        {"a character typed in full screen", [](pc::Display& d) { d.print("z"); }},
        {"back from full screen", nullptr},
        {"a character typed back in the window", [](pc::Display& d) { d.print("w"); }},
        {"the mode changed", [](pc::Display& d) { d = graphics_display(), d.touch(); }},
        {"one graphics pixel", [](pc::Display& d) { d.graphics().set_pixel(319, 199, 2); }},
        {"graphics text", [](pc::Display& d) { d.locate(20, 10), d.print("ok"); }},
        {"the palette", [](pc::Display& d) { d.graphics().set_palette(0); }},
    };
    for (const SdlDrawing drawing : {SdlDrawing::surface_where_offered, SdlDrawing::renderer}) {
        SCOPED_TRACE(drawing_name(drawing));
        SdlOptions o = options();
        o.drawing = drawing;
        SdlHost host(o);
        pc::Display display = text_display(pc::ScreenMode::text80);
        host.present(display);
        ASSERT_TRUE(shows_centred(host.read_window(), pc::render_display(display)));
        for (const auto& [name, change] : steps) {
            SCOPED_TRACE(name);
            if (change)
                change(display);
            else if (std::string(name) == "the window made larger")
                resize(host, 1500, 1000);
            else
                toggle_fullscreen(host);
            host.present(display);
            ASSERT_TRUE(shows_centred(host.read_window(), pc::render_display(display)));
        }
    }
}

// At 4:3 the picture is stretched smoothly: after small changes the window is what drawing the
// whole screen anew gives.
TEST_F(Window, At4To3SmallChangesShowAsAWholeNewPictureWould) {
    const std::function<void(pc::Display&)> steps[] = {
        [](pc::Display& d) { d.graphics().set_pixel(0, 0, 3); },
        [](pc::Display& d) { d.graphics().set_pixel(160, 101, 2); },
        [](pc::Display& d) { d.locate(25, 1), d.print("last row"); },
        [](pc::Display& d) { d.graphics().line(10, 60, 300, 61, 1); },
    };
    for (const SdlDrawing drawing : {SdlDrawing::surface_where_offered, SdlDrawing::renderer}) {
        SCOPED_TRACE(drawing_name(drawing));
        SdlOptions o = options(2, true);
        o.drawing = drawing;
        SdlHost host(o);
        pc::Display display = graphics_display();
        host.present(display);
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE("change " + std::to_string(i + 1));
            steps[i](display);
            host.present(display);
            SdlHost anew(o);
            anew.present(display);
            const pc::Image shown = host.read_window(), whole = anew.read_window();
            ASSERT_EQ(shown.width, whole.width);
            ASSERT_EQ(shown.height, whole.height);
            EXPECT_TRUE(shown.pixels == whole.pixels);
        }
    }
}

void push_text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_close() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
}

// The window shows the picture magnified `sx` by `sy` with its top left corner at (x0, y0), and
// black around it.
::testing::AssertionResult shows_at(const pc::Image& window, const pc::Image& image, int sx, int sy,
                                    int x0, int y0) {
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const bool inside =
                x >= x0 && y >= y0 && x < x0 + image.width * sx && y < y0 + image.height * sy;
            const std::uint32_t expected = inside ? image.at((x - x0) / sx, (y - y0) / sy) : 0;
            if (window.at(x, y) != expected)
                return ::testing::AssertionFailure()
                       << "window " << window.width << "x" << window.height << ": pixel " << x
                       << "," << y << " is " << std::hex << window.at(x, y) << ", not " << expected
                       << " (picture at " << std::dec << x0 << "," << y0 << ")";
        }
    return ::testing::AssertionSuccess();
}

TEST_F(Window, ThePictureFollowsEverySizeChange) {
    for (const SdlDrawing drawing : {SdlDrawing::surface_where_offered, SdlDrawing::renderer}) {
        SCOPED_TRACE(drawing_name(drawing));
        SdlOptions o = options(1);
        o.drawing = drawing;
        SdlHost host(o);
        const pc::Display display = text_display(pc::ScreenMode::text80);
        const pc::Image image = pc::render_display(display);
        host.present(display);

        // Full screen and back with Alt+Enter: the window its old size, the picture in place
        // (under an X server without a window manager, SDL is not told of the way back by
        // itself).
        toggle_fullscreen(host);
        toggle_fullscreen(host);
        host.sleep_ms(100);  // the window system's answers to both changes
        const pc::Image back = host.read_window();
        ASSERT_EQ(back.width, 640);
        ASSERT_EQ(back.height, 400);
        EXPECT_TRUE(shows_at(back, image, 1, 2, 0, 0));

        // A larger window: the largest whole scale that fits, in the middle.
        resize(host, 1400, 1000);
        const pc::Image larger = host.read_window();
        ASSERT_EQ(larger.width, 1400);
        ASSERT_EQ(larger.height, 1000);
        EXPECT_TRUE(shows_at(larger, image, 2, 4, 60, 100));
    }
}

// The title says it, whichever way the window is drawn.
TEST_F(Window, NoticesShowInTheTitleAndScreenshotsSayWhere) {
    for (const SdlDrawing drawing : {SdlDrawing::surface_where_offered, SdlDrawing::renderer}) {
        SCOPED_TRACE(drawing_name(drawing));
        SdlOptions o = options();
        o.drawing = drawing;
        SdlHost host(o);
        host.present(text_display(pc::ScreenMode::text80));
        host.notice("Printout (1 page) written to /tmp/printout.pdf");
        EXPECT_STREQ(SDL_GetWindowTitle(host.window()),
                     "course - Printout (1 page) written to /tmp/printout.pdf");
        const auto file = host.take_screenshot();
        ASSERT_TRUE(file);
        EXPECT_EQ(std::string(SDL_GetWindowTitle(host.window())),
                  "course - Screenshot written to " + file->string());
    }
}

TEST_F(Window, DeliversKeysInTheOrderTyped) {
    SdlHost host(options());
    push_key(SDLK_F1);
    push_key(SDLK_y);  // its character comes as text:
    push_text("y");
    push_key(SDLK_RETURN, KMOD_LALT);  // fullscreen, not a key for the program
    push_text("\xC3\xA9");
    push_key(SDLK_RETURN);
    push_key(SDLK_LEFT);
    pc::Keyboard keyboard;
    host.collect_keys(keyboard, 0);
    std::vector<pc::Key> got;
    while (auto key = keyboard.pop()) got.push_back(*key);
    EXPECT_EQ(got, (std::vector<pc::Key>{pc::keys::f(1), "y", "\x82", pc::keys::enter,
                                         pc::keys::left()}));
}

TEST_F(Window, KeysTypedDuringAPauseWaitForTheProgram) {
    SdlHost host(options());
    push_text("a");
    host.sleep_ms(5);
    pc::Keyboard keyboard;
    host.collect_keys(keyboard, 0);
    EXPECT_EQ(keyboard.pop(), pc::Key("a"));
}

TEST_F(Window, ScreenshotKeyWritesTheMonitorPictureAndSaysWhere) {
    SdlHost host(options());
    const pc::Display display = text_display(pc::ScreenMode::text80);
    host.present(display);
    push_key(SDLK_F12);
    pc::Keyboard keyboard;
    host.collect_keys(keyboard, 0);
    EXPECT_TRUE(keyboard.empty());

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "shots"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(messages.str().find("screenshot written to " + files[0].string()), std::string::npos)
        << messages.str();

    const pc::Image png = frontends::load_png(files[0]);
    const pc::Image expected = frontends::monitor_picture(pc::render_display(display));
    ASSERT_EQ(png.width, expected.width);
    ASSERT_EQ(png.height, expected.height);
    EXPECT_EQ(png.pixels, expected.pixels);
}

TEST_F(Window, ScreenshotThatCannotBeWrittenIsReportedAndTheCourseGoesOn) {
    dir.write("shots", "a file where the directory should be");
    SdlHost host(options());
    host.present(text_display(pc::ScreenMode::text80));
    EXPECT_EQ(host.take_screenshot(), std::nullopt);
    EXPECT_NE(messages.str().find("cannot create the screenshot directory"), std::string::npos)
        << messages.str();
}

TEST_F(Window, ClosingTheWindowEndsTheRun) {
    SdlHost host(options());
    pc::Keyboard keyboard;
    push_close();
    try {
        host.collect_keys(keyboard, 50);
        FAIL() << "no SessionEnded";
    } catch (const pc::SessionEnded& ended) {
        EXPECT_EQ(ended.signal_number, 0);
        EXPECT_NE(std::string(ended.what()).find("the course window was closed"),
                  std::string::npos);
    }
    // Every later wait ends the run too.
    EXPECT_THROW(host.sleep_ms(10), pc::SessionEnded);
    EXPECT_THROW(host.play_tone(440, 10), pc::SessionEnded);
}

TEST_F(Window, NoDisplayIsAClearError) {
    ScopedEnv no_display("DISPLAY", std::nullopt);
    ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
    // X11 asked for by name, and SDL's own choice (which would fall back to an unseen window in
    // memory).
    for (const auto& driver : {std::optional<std::string>("x11"), std::optional<std::string>()}) {
        SCOPED_TRACE(driver.value_or("SDL's choice"));
        ScopedEnv video_driver("SDL_VIDEODRIVER", driver);
        try {
            SdlHost host(options());
            ADD_FAILURE() << "a window opened without a display, with "
                          << SDL_GetCurrentVideoDriver();
        } catch (const pc::CourseDataError& error) {
            EXPECT_NE(std::string(error.what()).find("cannot open a window"), std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find("--frontend"), std::string::npos)
                << error.what();
        }
    }
}

const std::string kCourse = test_support::two_step_course("Window course");

struct WindowCourse : Window {
    driver::RunOptions run;
    std::ostringstream out, err;

    void SetUp() override {
        dir.write("data/unit1.dat", test_support::records({"text", ">"}));
        run.script = dir.write("course.toml", kCourse);
        run.frontend = "sdl";
        run.pace_ms = 0;
        run.state_out = dir.path() / "state.json";
    }
    std::string state() const {
        std::ifstream in(dir.path() / "state.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(WindowCourse, AScriptedLearnerDrivesTheWindow) {
    run.keys = dir.write("keys.txt", "  ");
    ASSERT_EQ(driver::run_course(run, out, err), 0) << err.str();
    EXPECT_NE(state().find(R"("substitutions": ["Dana")"), std::string::npos) << state();
}

TEST_F(WindowCourse, ClosingTheWindowEndsTheRunAndKeepsTheState) {
    std::atomic<bool> done = false;
    std::thread learner([&] {  // closes the window as soon as there is one, until the run ends
        while (!done) {
            if (SDL_WasInit(SDL_INIT_VIDEO)) push_close();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const int status = driver::run_course(run, out, err);
    done = true;
    learner.join();
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_NE(out.str().find("course: the course window was closed; the course stops here"),
              std::string::npos)
        << out.str();
    EXPECT_NE(state().find(R"("next_step")"), std::string::npos) << state();
}

}  // namespace
