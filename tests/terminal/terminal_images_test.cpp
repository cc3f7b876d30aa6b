// Graphics screens as pictures in terminals that show pixels: the choice of the way from the
// option and the terminal's environment, the whole-number scale, sixels read back to pixels,
// and the front end on a pseudo-terminal sending sixel, kitty and iTerm2 pictures that match
// the rendered screen pixel for pixel, only when the screen changed, beside the course's
// notices and around the too-small message.
#include "platform/frontends/terminal/terminal_images.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/frontends/headless/png.h"
#include "platform/frontends/terminal/terminal_frame.h"
#include "platform/frontends/terminal/terminal_host.h"
#include "platform/pc/display.h"
#include "tests/terminal/pty.h"
#include "tests/terminal/sixel_decoder.h"

namespace {

using frontends::CellPixels;
using frontends::GraphicsChoice;
using frontends::TerminalGraphics;
using test_support::Pty;

TEST(TerminalImages, GraphicsOptionNamesTheWays) {
    struct Case {
        const char* text;
        std::optional<GraphicsChoice> choice;
    };
    const Case cases[] = {
        {"auto", GraphicsChoice::automatic},
        {"symbols", GraphicsChoice::symbols},
        {"sixels", GraphicsChoice::sixels},
        {"kitty", GraphicsChoice::kitty},
        {"iterm", GraphicsChoice::iterm},
        {"sixel", std::nullopt},
        {"Kitty", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontends::parse_graphics_choice(c.text), c.choice) << "\"" << c.text << "\"";
}

TEST(TerminalImages, AutomaticChoiceFollowsTheTerminalsEnvironment) {
    struct Case {
        std::vector<std::string> environment;
        TerminalGraphics expected;
    };
    const Case cases[] = {
        {{"TERM=xterm-256color"}, TerminalGraphics::symbols},
        {{"TERM=xterm-kitty"}, TerminalGraphics::kitty},
        {{"TERM=foot"}, TerminalGraphics::sixels},
        {{"TERM=mlterm"}, TerminalGraphics::sixels},
        {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, TerminalGraphics::iterm},
        {{"TERM=xterm-256color", "TERM_PROGRAM=WezTerm"}, TerminalGraphics::sixels},
        {{"TERM=linux"}, TerminalGraphics::symbols},
        {{"TERM=tmux-256color"}, TerminalGraphics::symbols},
        // A multiplexer keeps pictures to itself, whatever terminal it runs in.
        {{"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,12,0"}, TerminalGraphics::symbols},
        {{"TERM=foot", "STY=1234.pts-0.host"}, TerminalGraphics::symbols},
        {{}, TerminalGraphics::symbols},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& entry : c.environment) shown += entry + " ";
        EXPECT_EQ(frontends::detect_graphics(c.environment), c.expected) << shown;
    }
}

TEST(TerminalImages, ScaleIsTheLargestWholeNumberThatFitsTheScreensCells) {
    struct Case {
        CellPixels cell;
        int scale;
    };
    const Case cases[] = {
        {{8, 16}, 2}, {{10, 20}, 2}, {{9, 18}, 2}, {{12, 24}, 3}, {{16, 16}, 2},
        {{24, 8}, 1}, {{4, 8}, 1},   {{3, 6}, 0},  {{0, 0}, 0},   {{8, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontends::integer_scale(c.cell), c.scale)
            << c.cell.width << " x " << c.cell.height;
}

// A 320 x 200 screen image with a different colour at every corner and an uneven pattern, so
// that a pixel put one place off shows.
pc::Image test_screen() {
    pc::Image image{320, 200, std::vector<std::uint32_t>(320 * 200, 0x0000AA)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if ((x * 7 + y * 3) % 11 < 3) image.pixels[y * 320 + x] = 0x55FFFF;
    image.pixels[0] = 0xFF55FF;
    image.pixels[319] = 0xFFFFFF;
    image.pixels[199 * 320] = 0xFFFF55;
    image.pixels[199 * 320 + 319] = 0xAA0000;
    return image;
}

TEST(TerminalImages, PictureIsTheScreenEnlargedInTheMiddleOfItsCells) {
    const pc::Image screen = test_screen();
    const pc::Image picture = frontends::screen_picture(screen, {10, 20}, 2, 0x123456);
    ASSERT_EQ(picture.width, 800);
    ASSERT_EQ(picture.height, 500);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 800; ++x) {
            const bool inside = x >= 80 && x < 720 && y >= 50 && y < 450;
            const std::uint32_t expected =
                inside ? screen.at((x - 80) / 2, (y - 50) / 2) : 0x123456u;
            ASSERT_EQ(picture.at(x, y), expected) << x << "," << y;
        }
}

// Where two pictures of one size first differ, or "" when they are the same.
std::string first_difference(const pc::Image& actual, const pc::Image& expected) {
    if (actual.width != expected.width || actual.height != expected.height) return "sizes differ";
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (actual.at(x, y) != expected.at(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                       std::to_string(actual.at(x, y)) + ", not " +
                       std::to_string(expected.at(x, y));
    return "";
}

// What a terminal shows for `picture` sent as sixels: its colours at sixel precision.
pc::Image through_sixels(pc::Image picture) {
    for (auto& pixel : picture.pixels) pixel = test_support::through_percent(pixel);
    return picture;
}

TEST(TerminalImages, SixelsReadBackToThePicture) {
    // Heights that end a band early and one of whole bands; widths with long runs and none.
    for (const auto& [width, height] : {std::pair{13, 11}, std::pair{640, 400}, {7, 12}, {1, 1}}) {
        pc::Image picture{width, height, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.pixels.push_back(x < width / 2      ? 0xAA5500
                                         : (x + y) % 3 == 0 ? 0x5555FF
                                         : y == height - 1  ? 0xFFFFFF
                                                            : 0x000000);
        const std::string sixels = frontends::encode_sixels(picture);
        const pc::Image decoded = test_support::decode_sixels(sixels);
        ASSERT_EQ(decoded.width, width);
        ASSERT_EQ(decoded.height, height);
        EXPECT_EQ(first_difference(decoded, through_sixels(picture)), "")
            << width << " x " << height;
    }
}

// Sets the pseudo-terminal's size in cells and in pixels.
void set_size(Pty& pty, int rows, int columns, int cell_width, int cell_height) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns),
                 static_cast<unsigned short>(columns * cell_width),
                 static_cast<unsigned short>(rows * cell_height)};
    ASSERT_EQ(ioctl(pty.terminal_fd(), TIOCSWINSZ, &size), 0);
}

frontends::TerminalOptions with(const Pty& pty, GraphicsChoice graphics) {
    frontends::TerminalOptions options{pty.terminal_fd(), pty.terminal_fd(), "xterm-256color"};
    options.graphics = graphics;
    return options;
}

// A graphics screen as the lessons draw them: a frame, a filled box, a line and text.
void draw_graphics(pc::Display& display) {
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().set_background(1);
    display.graphics().set_palette(1);
    display.graphics().box(10, 10, 309, 189, 3);
    display.graphics().filled_box(24, 24, 140, 100, 2);
    display.graphics().line(24, 100, 300, 17, 1);
    display.locate(20, 4);
    display.print("Step one");
}

// The sixel images in `output`, each from its DCS to its end.
std::vector<std::string> sixel_images(const std::string& output) {
    std::vector<std::string> images;
    for (std::size_t at = output.find("\033P"); at != std::string::npos;
         at = output.find("\033P", at + 1)) {
        const std::size_t end = output.find("\033\\", at);
        if (end == std::string::npos) break;
        images.push_back(output.substr(at, end + 2 - at));
    }
    return images;
}

// The picture the terminal should show: the rendered screen, each pixel a `scale` x `scale`
// square, from (left, top) of the cells' 80 x 25 cells of `cell` pixels, on background blue.
pc::Image expected_picture(const pc::Display& display, CellPixels cell, int scale, int left,
                           int top) {
    const pc::Image screen = pc::render_display(display, false);
    pc::Image picture{80 * cell.width, 25 * cell.height, {}};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const int sx = (x - left) / scale, sy = (y - top) / scale;
            const bool inside = x >= left && y >= top && sx < 320 && sy < 200;
            picture.pixels.push_back(inside ? screen.at(sx, sy) : pc::pc_colour_rgb(1));
        }
    return picture;
}

TEST(TerminalImages, SixelPictureMatchesTheRenderedScreenAndIsSentOnlyWhenItChanges) {
    Pty pty(30, 100);
    set_size(pty, 30, 100, 10, 20);
    frontends::TerminalHost host(with(pty, GraphicsChoice::sixels));
    ASSERT_EQ(host.graphics(), TerminalGraphics::sixels);
    pc::Display display;
    draw_graphics(display);
    host.present(display);
    const std::string first = pty.take();
    const auto images = sixel_images(first);
    ASSERT_EQ(images.size(), 1u);
    // Placed at the screen's top left cell (row 3, column 11), the cursor saved around it.
    const std::string place = "\0337\033[3;11H";
    EXPECT_EQ(first.substr(first.find(place) + place.size(), 2), "\033P");
    EXPECT_NE(first.find("\0338", first.find(images[0])), std::string::npos);
    const pc::Image decoded = test_support::decode_sixels(images[0]);
    const pc::Image expected = through_sixels(expected_picture(display, {10, 20}, 2, 80, 50));
    ASSERT_EQ(decoded.width, 800);
    ASSERT_EQ(decoded.height, 500);
    EXPECT_EQ(first_difference(decoded, expected), "");
    EXPECT_EQ(first.find("Ｓｔｅｐ"), std::string::npos) << "the text is in the picture";

    // The same pixels again (the cursor moved): nothing is sent.
    display.locate(2, 2);
    host.present(display);
    EXPECT_TRUE(sixel_images(pty.take()).empty());

    display.graphics().set_pixel(200, 150, 3);
    host.present(display);
    const auto changed = sixel_images(pty.take());
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(test_support::decode_sixels(changed[0]).at(80 + 200 * 2, 50 + 150 * 2),
              test_support::through_percent(pc::pc_colour_rgb(pc::graphics_pixel_colour(3, 1, 1))));

    // A text screen is characters again, over every cell the picture took.
    display.set_mode(pc::ScreenMode::text80, true);
    display.locate(1, 1);
    display.print("Back to text");
    host.present(display);
    const std::string text = pty.take();
    EXPECT_TRUE(sixel_images(text).empty());
    EXPECT_NE(text.find("Back to text"), std::string::npos);
}

TEST(TerminalImages, AfterAResizeThePictureIsSentAgainAtItsNewPlaceAndScale) {
    Pty pty(30, 100);
    set_size(pty, 30, 100, 10, 20);
    frontends::TerminalHost host(with(pty, GraphicsChoice::sixels));
    pc::Display display;
    draw_graphics(display);
    host.present(display);
    ASSERT_EQ(sixel_images(pty.take()).size(), 1u);

    set_size(pty, 40, 120, 12, 24);
    std::raise(SIGWINCH);  // the kernel tells only the terminal's own processes
    host.present(display);
    const std::string output = pty.take();
    const auto images = sixel_images(output);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NE(output.find("\0337\033[8;21H\033P"), std::string::npos) << "row 8, column 21";
    const pc::Image decoded = test_support::decode_sixels(images[0]);
    EXPECT_EQ(
        first_difference(decoded, through_sixels(expected_picture(display, {12, 24}, 3, 0, 0))),
        "");
    EXPECT_EQ(decoded.width, 960);  // three times the screen's 320 pixels
}

TEST(TerminalImages, SixelsNeedARowBelowTheScreenElseSymbolsAreShown) {
    Pty pty(25, 80);
    set_size(pty, 25, 80, 8, 16);
    frontends::TerminalHost host(with(pty, GraphicsChoice::sixels));
    pc::Display display;
    draw_graphics(display);
    host.present(display);
    const std::string output = pty.take();
    EXPECT_TRUE(sixel_images(output).empty());
    EXPECT_NE(output.find("Ｓｔｅｐ"), std::string::npos) << "symbols and text";
}

std::string base64_decode(std::string_view text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, value = 0;
    for (char c : text) {
        if (c == '=') break;
        const auto index = alphabet.find(c);
        if (index == std::string::npos) throw std::runtime_error("not base64");
        value = value << 6 | static_cast<int>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

std::string rgb_bytes(const pc::Image& picture) {
    std::string out;
    for (std::uint32_t rgb : picture.pixels) {
        out += static_cast<char>(rgb >> 16);
        out += static_cast<char>(rgb >> 8);
        out += static_cast<char>(rgb);
    }
    return out;
}

// The pixels of the kitty image that starts at `begin` in `output`: the payloads of its
// chunks ("ESC _G keys;DATA ESC \", the last with m=0) are one base64 text of zlib data.
std::string kitty_pixels(const std::string& output, std::size_t begin, std::size_t size) {
    std::string base64;
    for (std::size_t at = begin;;) {
        const std::size_t data = output.find(';', at) + 1;
        const std::size_t end = output.find("\033\\", data);
        if (data == 0 || end == std::string::npos) throw std::runtime_error("chunk cut short");
        base64 += output.substr(data, end - data);
        if (output.substr(at, data - at).find("m=0") != std::string::npos) break;
        at = output.find("\033_G", end);
        if (at == std::string::npos) throw std::runtime_error("the last chunk is missing");
    }
    const std::string packed = base64_decode(base64);
    std::string pixels(size, '\0');
    uLongf length = static_cast<uLongf>(size);
    if (uncompress(reinterpret_cast<Bytef*>(pixels.data()), &length,
                   reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK)
        throw std::runtime_error("the kitty image is not zlib data of its size");
    pixels.resize(length);
    return pixels;
}

TEST(TerminalImages, KittyPictureIsTheRenderedScreenOverTheScreensCells) {
    Pty pty(30, 100);
    set_size(pty, 30, 100, 8, 16);
    frontends::TerminalHost host(with(pty, GraphicsChoice::kitty));
    pc::Display display;
    draw_graphics(display);
    host.present(display);
    const std::string output = pty.take();
    const std::size_t begin = output.find("\033_Ga=T,");
    ASSERT_NE(begin, std::string::npos);
    const std::string header = output.substr(begin, output.find(';', begin) - begin);
    for (const char* part : {"f=24", "o=z", "s=640", "v=400", "c=80", "r=25", "C=1", "q=2"})
        EXPECT_NE(header.find(part), std::string::npos) << part << " in " << header;
    const std::string expected = rgb_bytes(expected_picture(display, {8, 16}, 2, 0, 0));
    const std::string pixels = kitty_pixels(output, begin, expected.size());
    ASSERT_EQ(pixels.size(), expected.size());
    EXPECT_TRUE(pixels == expected)
        << "first difference at byte "
        << std::mismatch(pixels.begin(), pixels.end(), expected.begin()).first - pixels.begin();

    // Back to text: the picture, which kitty keeps apart from the text, is deleted.
    display.set_mode(pc::ScreenMode::text80, true);
    host.present(display);
    EXPECT_NE(pty.take().find("\033_Ga=d,d=A,q=2\033\\"), std::string::npos);
}

TEST(TerminalImages, KittyPictureMakesWayForTheTooSmallMessageAndComesBack) {
    Pty pty(30, 100);
    set_size(pty, 30, 100, 8, 16);
    frontends::TerminalHost host(with(pty, GraphicsChoice::kitty));
    pc::Display display;
    draw_graphics(display);
    host.present(display);
    ASSERT_NE(pty.take().find("\033_Ga=T,"), std::string::npos);

    set_size(pty, 20, 60, 8, 16);
    std::raise(SIGWINCH);
    std::thread presenting([&] { host.present(display); });  // waits while too small
    ASSERT_TRUE(pty.wait_for("too small for the course"));
    EXPECT_NE(pty.output().find("\033_Ga=d,d=A,q=2\033\\"), std::string::npos);
    pty.take();
    set_size(pty, 30, 100, 8, 16);
    std::raise(SIGWINCH);
    presenting.join();
    EXPECT_NE(pty.take().find("\033_Ga=T,"), std::string::npos) << "the picture again";
}

// A notice goes on the row below the screen, which the picture never covers: neither is
// written over the other. After the too-small message, which comes and goes while the course
// waits for a key, both are back with no new screen presented, and the key typed meanwhile
// is dropped.
TEST(TerminalImages, NoticeBelowThePictureAndThePictureKeepApart) {
    struct Case {
        const char* name;
        GraphicsChoice graphics;
        CellPixels cell;
        const char* picture_start;
    };
    const Case cases[] = {
        {"sixels", GraphicsChoice::sixels, {10, 20}, "\033P"},
        {"kitty", GraphicsChoice::kitty, {8, 16}, "\033_Ga=T,"},
    };
    const std::string notice = "Printout (1 page) written to /tmp/notice.pdf";
    // The screen takes rows 3 to 27 and columns 11 to 90 of the 30 x 100 terminal.
    const std::string notice_row = "\033[28;11H";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty(30, 100);
        set_size(pty, 30, 100, c.cell.width, c.cell.height);
        frontends::TerminalHost host(with(pty, c.graphics));
        pc::Display display;
        draw_graphics(display);
        host.present(display);
        ASSERT_NE(pty.take().find(c.picture_start), std::string::npos);

        // The notice's row alone is written; the picture is neither sent again nor deleted.
        host.notice(notice);
        const std::string noticed = pty.take();
        EXPECT_NE(noticed.find(notice_row), std::string::npos) << noticed;
        EXPECT_NE(noticed.find(notice), std::string::npos) << noticed;
        EXPECT_EQ(noticed.find(c.picture_start), std::string::npos);
        EXPECT_EQ(noticed.find("\033_Ga=d"), std::string::npos);

        // A changed picture covers the screen's 25 rows and leaves the notice's row alone.
        display.graphics().set_pixel(200, 150, 3);
        host.present(display);
        const std::string changed = pty.take();
        const std::size_t at = changed.find(c.picture_start);
        ASSERT_NE(at, std::string::npos);
        if (c.graphics == GraphicsChoice::sixels) {
            const auto images = sixel_images(changed);
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(test_support::decode_sixels(images[0]).height, 25 * c.cell.height);
        } else {
            EXPECT_NE(changed.substr(at, changed.find(';', at) - at).find(",r=25,"),
                      std::string::npos);
        }
        EXPECT_EQ(changed.find("\033[28;"), std::string::npos) << "the notice's row written";
        EXPECT_EQ(changed.find("Printout"), std::string::npos);

        set_size(pty, 20, 60, c.cell.width, c.cell.height);
        std::raise(SIGWINCH);
        pc::Keyboard keyboard;
        std::thread waiting([&] { host.collect_keys(keyboard, 5000); });
        ASSERT_TRUE(pty.wait_for("too small for the course"));
        pty.type("x");  // typed on a screen the learner cannot see
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.take();
        set_size(pty, 30, 100, c.cell.width, c.cell.height);
        std::raise(SIGWINCH);
        const bool picture_back = pty.wait_for(c.picture_start);
        pty.type("y");
        waiting.join();
        const std::string back = pty.take();
        EXPECT_TRUE(picture_back) << "no picture after the too-small message";
        // The cells first, the notice's row among them, then the picture over them.
        EXPECT_NE(back.find(notice), std::string::npos);
        EXPECT_LT(back.find(notice), back.find(c.picture_start));
        EXPECT_EQ(keyboard.pop(), pc::Key("y"));
        EXPECT_TRUE(keyboard.empty()) << "a key typed while too small was delivered";
    }
}

TEST(TerminalImages, ItermPictureIsAPngOfTheRenderedScreen) {
    Pty pty(30, 100);
    set_size(pty, 30, 100, 8, 16);
    frontends::TerminalHost host(with(pty, GraphicsChoice::iterm));
    pc::Display display;
    draw_graphics(display);
    host.present(display);
    const std::string output = pty.take();
    const std::size_t at = output.find("\033]1337;File=inline=1;");
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = output.find(':', at) + 1;
    const std::string header = output.substr(at, start - at);
    for (const char* part :
         {"width=80;", "height=25;", "preserveAspectRatio=0;", "doNotMoveCursor=1:"})
        EXPECT_NE(header.find(part), std::string::npos) << part << " in " << header;
    const std::string file = base64_decode(output.substr(start, output.find('\a', start) - start));
    EXPECT_NE(header.find("size=" + std::to_string(file.size()) + ";"), std::string::npos)
        << header;
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("iterm-" + std::to_string(getpid()) + ".png");
    std::ofstream(png, std::ios::binary) << file;
    const pc::Image decoded = frontends::load_png(png);
    std::filesystem::remove(png);
    EXPECT_EQ(first_difference(decoded, expected_picture(display, {8, 16}, 2, 0, 0)), "");
}

TEST(TerminalLetters, FortyColumnLettersAreFullwidthUnlessSpacedOutIsAsked) {
    for (const bool spaced : {false, true}) {
        Pty pty(30, 100);
        frontends::TerminalOptions options{pty.terminal_fd(), pty.terminal_fd(), "xterm-256color"};
        options.spaced_letters = spaced;
        frontends::TerminalHost host(options);
        pc::Display display;
        display.set_mode(pc::ScreenMode::text40, true);
        display.locate(3, 2);
        display.print("Step one");
        host.present(display);
        const std::string output = pty.take();
        EXPECT_EQ(output.find("Ｓｔｅｐ  ｏｎｅ") != std::string::npos, !spaced) << spaced;
        EXPECT_EQ(output.find("S t e p   o n e") != std::string::npos, spaced) << spaced;
    }
}

}  // namespace
