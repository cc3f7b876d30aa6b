// The course in a real terminal emulator: `course` and the front end run inside tmux; keys
// are typed with send-keys and the screen is read back with capture-pane, colours included.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/frontends/terminal/terminal_colours.h"
#include "platform/frontends/terminal/terminal_frame.h"
#include "platform/frontends/terminal/terminal_host.h"
#include "platform/pc/cp437.h"
#include "platform/pc/display.h"
#include "tests/support/lesson_fixture.h"
#include "tests/terminal/pty.h"

namespace {

using test_support::TempDir;

constexpr int kPaneColumns = 100, kPaneRows = 30;
// Where the 80 x 25 screen sits in the pane (centred), 0-based.
constexpr int kTop = (kPaneRows - 25) / 2, kLeft = (kPaneColumns - 80) / 2;

std::string run(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        std::array<char, 4096> buffer;
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
            output.append(buffer.data(), n);
        pclose(pipe);
    }
    return output;
}

// One cell of the pane as capture-pane shows it: the character and its colours as the
// terminal was told them (a 256-colour palette entry, -1 for the terminal's default).
struct PaneCell {
    char32_t ch = U' ';
    int fg = -1, bg = -1;
};
using PaneRows = std::vector<std::vector<PaneCell>>;

void apply_sgr(const std::string& parameters, int& fg, int& bg) {
    std::vector<int> p;
    std::stringstream in(parameters);
    for (std::string item; std::getline(in, item, ';');)
        p.push_back(item.empty() ? 0 : std::stoi(item));
    if (p.empty()) p.push_back(0);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int v = p[i];
        if (v == 0)
            fg = bg = -1;
        else if (v == 39)
            fg = -1;
        else if (v == 49)
            bg = -1;
        else if (v >= 30 && v <= 37)
            fg = v - 30;
        else if (v >= 40 && v <= 47)
            bg = v - 40;
        else if (v >= 90 && v <= 97)
            fg = v - 90 + 8;
        else if (v >= 100 && v <= 107)
            bg = v - 100 + 8;
        else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (v == 38 ? fg : bg) = p[i + 2];
            i += 2;
        } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
            (v == 38 ? fg : bg) = 0x1000000 | p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4];
            i += 4;
        }
    }
}

// The double-width characters the front end shows: fullwidth letters, digits and signs.
bool double_width(char32_t ch) { return ch >= 0xFF01 && ch <= 0xFF5E; }

// UTF-8 text as the pane's cells: a double-width character is followed by a covered cell (0).
std::u32string as_cells(const std::string& utf8) {
    std::u32string cells;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length && i + k < utf8.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        cells += cp;
        if (double_width(cp)) cells += char32_t{0};
        i += static_cast<std::size_t>(length);
    }
    return cells;
}

PaneRows parse_capture(const std::string& capture) {
    PaneRows rows(1);
    int fg = -1, bg = -1;
    for (std::size_t i = 0; i < capture.size();) {
        const auto byte = static_cast<unsigned char>(capture[i]);
        if (byte == '\n') {
            rows.emplace_back();
            ++i;
        } else if (byte == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            const std::size_t end = capture.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
            if (end == std::string::npos) break;
            if (capture[end] == 'm') apply_sgr(capture.substr(i + 2, end - i - 2), fg, bg);
            i = end + 1;
        } else if (byte == 0x1B) {
            i += 2;  // a character-set switch
        } else {
            int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            char32_t cp = length == 1 ? byte : byte & (0x7F >> length);
            for (int k = 1; k < length && i + k < capture.size(); ++k)
                cp = cp << 6 | (static_cast<unsigned char>(capture[i + k]) & 0x3F);
            rows.back().push_back({cp, fg, bg});
            if (double_width(cp)) rows.back().push_back({0, fg, bg});  // its second column
            i += length;
        }
    }
    return rows;
}

std::string row_text(const PaneRows& rows, int row) {
    std::string out;
    if (row < static_cast<int>(rows.size()))
        for (const PaneCell& cell : rows[row])
            if (cell.ch != 0) pc::append_utf8(out, cell.ch);
    return out;
}

// Checks that `text` stands at (row, column) of the pane in these colours.
void expect_shown(const PaneRows& rows, int row, int column, const std::string& text, int fg,
                  int bg) {
    const std::u32string expected = as_cells(text);
    ASSERT_LT(row, static_cast<int>(rows.size()));
    ASSERT_LE(column + expected.size(), rows[row].size())
        << "row " << row << ": " << row_text(rows, row);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const PaneCell& cell = rows[row][column + k];
        EXPECT_EQ(cell.ch, expected[k]) << "row " << row << ": " << row_text(rows, row);
        EXPECT_EQ(cell.fg, fg) << "foreground at column " << column + k << " of row " << row;
        EXPECT_EQ(cell.bg, bg) << "background at column " << column + k << " of row " << row;
    }
}

// A tmux server of its own with one pane running `command`; the pane stays after the
// command ends, so that its last screen and exit status can be read.
class TmuxPane {
  public:
    explicit TmuxPane(const std::string& command) {
        dir_.write("tmux.conf",
                   "set -g remain-on-exit on\nset -g default-terminal tmux-256color\n");
        tmux_ = "tmux -S " + (dir_.path() / "socket").string() + " -f " +
                (dir_.path() / "tmux.conf").string();
        const std::string home = dir_.path().string();
        run(tmux_ + " new-session -d -x " + std::to_string(kPaneColumns) + " -y " +
            std::to_string(kPaneRows) + " -e LANG=C.UTF-8 -e COLORTERM= -e XDG_DATA_HOME=" + home +
            "/data -e XDG_CONFIG_HOME=" + home + "/config '" + wrapped(command) + "'");
    }
    ~TmuxPane() { run(tmux_ + " kill-server"); }

    std::string capture() const { return run(tmux_ + " capture-pane -p -e -N"); }
    // The pane's text with the lines scrolled off the top.
    std::string text() const { return run(tmux_ + " capture-pane -p -S -"); }
    std::string query(const std::string& format) const {
        std::string value = run(tmux_ + " display-message -p '" + format + "'");
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    void send_keys(const std::string& keys) const { run(tmux_ + " send-keys " + keys); }
    void resize(int columns, int rows) const {
        run(tmux_ + " resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }

    // Waits up to ten seconds for the pane to show `text`.
    bool wait_for_text(const std::string& text) const {
        return wait_until([&] { return this->text().find(text) != std::string::npos; });
    }
    // Waits until the program has ended and the pane with it.
    bool wait_until_ended() const {
        return wait_until([&] { return !exit_status().empty() && query("#{pane_dead}") == "1"; });
    }
    // The program's exit status, as the shell around it saw it; empty while it runs.
    std::string exit_status() const {
        std::ifstream in(dir_.path() / "status");
        std::string status;
        std::getline(in, status);
        return status;
    }

  private:
    // A shell runs the program and notes its exit status (tmux does not always report it);
    // it stays a moment so that tmux reads all the program wrote, and sits out Ctrl-C itself.
    std::string wrapped(const std::string& command) const {
        return "trap : INT; " + command + "; echo $? > " + (dir_.path() / "status").string() +
               "; sleep 0.3";
    }

    template <typename Condition>
    static bool wait_until(Condition condition) {
        for (int i = 0; i < 200; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    TempDir dir_;
    std::string tmux_;
};

// A course of one step: the driver's prompt, then the pronoun set-up.
struct FixtureCourse {
    TempDir dir;
    std::string script;
    FixtureCourse() {
        dir.write("data/UNIT1.DAT", test_support::records({"Fixture course text", ">"}));
        script = dir.write("course.toml", R"([course]
title = "Terminal fixture"
data = "data"
text = "unit1.dat"
drives = { A = "data", B = "data" }

[state]
true_value = -1
false_value = 0
next_step = 3
prompt_position = "2579"
prompt_texts = ["", "Press the space bar to continue", "Press any key", "Space bar to continue, Q to quit"]
case_sex = "F"

[[step]]
program = "pronoun_setup"
)")
                     .string();
    }
    std::string command(const std::string& extra = "") const {
        return std::string(COURSE_EXE) + " run " + script +
               " --frontend terminal --fresh --state-out " + (dir.path() / "state.json").string() +
               extra;
    }
    std::string state_json() const {
        std::ifstream in(dir.path() / "state.json");
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

const std::string kPrompt = "Space bar to continue, Q to quit";

TEST(TerminalInTmux, CourseShowsItsTextScreenTakesKeysAndGivesTheTerminalBack) {
    FixtureCourse course;
    TmuxPane pane(course.command());
    ASSERT_TRUE(pane.wait_for_text(kPrompt)) << pane.text();
    EXPECT_EQ(pane.query("#{alternate_on}"), "1");

    // The prompt ends at column 79 of row 25, grey (palette entry 248) on black (16); the
    // terminal around the screen shows the border colour, black.
    const PaneRows rows = parse_capture(pane.capture());
    expect_shown(rows, kTop + 24, kLeft + 79 - static_cast<int>(kPrompt.size()), kPrompt, 248, 16);
    ASSERT_FALSE(rows[0].empty());
    EXPECT_EQ(rows[0][0].bg, 16);

    pane.send_keys("Space");
    // The closing screen of the course's own, until a key.
    ASSERT_TRUE(pane.wait_for_text("The course is finished.")) << pane.text();
    EXPECT_NE(pane.text().find("Terminal fixture"), std::string::npos) << pane.text();
    pane.send_keys("Space");
    ASSERT_TRUE(pane.wait_until_ended()) << pane.text();
    EXPECT_EQ(pane.exit_status(), "0");
    EXPECT_EQ(pane.query("#{alternate_on}"), "0");
    EXPECT_NE(pane.text().find("course: course state written to"), std::string::npos)
        << pane.text();
    EXPECT_NE(course.state_json().find("\"her\""), std::string::npos)
        << "the pronoun set-up ran after the key";
}

TEST(TerminalInTmux, WelcomeBackScreenOnResumeAndFStartsAgain) {
    FixtureCourse course;
    const std::string command = std::string(COURSE_EXE) + " run " + course.script +
                                " --frontend terminal --progress " +
                                (course.dir.path() / "progress.toml").string();
    {
        TmuxPane pane(command);
        ASSERT_TRUE(pane.wait_for_text(kPrompt)) << pane.text();
        pane.send_keys("q");  // the learner quits at the first step
        ASSERT_TRUE(pane.wait_until_ended()) << pane.text();
    }
    TmuxPane pane(command);
    ASSERT_TRUE(pane.wait_for_text("Welcome back: going on at step 1 of 1.")) << pane.text();
    EXPECT_NE(pane.text().find("Space bar to go on, F to start the course again"),
              std::string::npos)
        << pane.text();
    pane.send_keys("f");
    ASSERT_TRUE(pane.wait_for_text(kPrompt)) << pane.text();
    pane.send_keys("Space");
    ASSERT_TRUE(pane.wait_for_text("The course is finished.")) << pane.text();
    pane.send_keys("Space");
    ASSERT_TRUE(pane.wait_until_ended()) << pane.text();
    EXPECT_EQ(pane.exit_status(), "0") << pane.text();
    EXPECT_NE(pane.text().find("the learner chose to start the course again"), std::string::npos)
        << pane.text();
}

TEST(TerminalInTmux, APrintoutIsNoticedBelowTheScreen) {
    FixtureCourse course;
    course.dir.write("data/UNIT1.DAT",
                     test_support::records({"<Entry", " one.", ">", " Second", " section.", ">"}));
    const std::string script = course.dir
                                   .write("report.toml", R"([course]
title = "Report course"
data = "data"
text = "UNIT1.DAT"

[state]
next_step = 0
handback_code = 1
pause_code = 1
prompt_texts = ["", "Space bar", "", "Space or Q"]
answer_text = ["", "Why now?"]

[[step]]
program = "sales_call_report"
args = ["2", "1"]
records = [1, 6]
)")
                                   .string();
    // A folder name long enough that the notice never fits the row, whatever the temporary
    // folder's name.
    const auto printouts = course.dir.path() / std::string(60, 'p');
    std::filesystem::create_directories(printouts);
    const std::string printout = (printouts / "report.prn").string();
    TmuxPane pane(std::string(COURSE_EXE) + " run " + script +
                  " --frontend terminal --fresh --progress " +
                  (course.dir.path() / "progress.toml").string() + " --printer file:" + printout);
    const std::string notice = "Raw printer output (";
    ASSERT_TRUE(pane.wait_for_text(notice)) << pane.text();
    // On the first row below the 80 x 25 screen, from its left edge, white on the border.
    const PaneRows rows = parse_capture(pane.capture());
    expect_shown(rows, kTop + 25, kLeft, notice, 231, 16);
    // Too long for the row: cut in the middle, so that the file's name still shows.
    EXPECT_NE(row_text(rows, kTop + 25).find("\u2026"), std::string::npos)
        << row_text(rows, kTop + 25);
    EXPECT_NE(row_text(rows, kTop + 25).find("/report.prn"), std::string::npos)
        << row_text(rows, kTop + 25);
    pane.send_keys("Space");  // the report's last key wait
    ASSERT_TRUE(pane.wait_for_text("The course is finished.")) << pane.text();
    pane.send_keys("Space");
    ASSERT_TRUE(pane.wait_until_ended()) << pane.text();
    EXPECT_EQ(pane.exit_status(), "0") << pane.text();
}

TEST(TerminalInTmux, KeysTypedWhileTheTerminalIsTooSmallAreNotDelivered) {
    FixtureCourse course;
    TmuxPane pane(course.command());
    ASSERT_TRUE(pane.wait_for_text(kPrompt)) << pane.text();
    pane.resize(60, 20);
    ASSERT_TRUE(pane.wait_for_text("too small for the course")) << pane.text();
    pane.send_keys("Space");  // typed on a screen the learner cannot see
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pane.resize(kPaneColumns, kPaneRows);
    ASSERT_TRUE(pane.wait_for_text(kPrompt)) << pane.text();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(pane.text().find("The course is finished."), std::string::npos)
        << "the space typed while the terminal was too small moved the course on:\n"
        << pane.text();
    EXPECT_NE(pane.text().find(kPrompt), std::string::npos) << pane.text();
    pane.send_keys("Space");
    ASSERT_TRUE(pane.wait_for_text("The course is finished.")) << pane.text();
    pane.send_keys("Space");
    ASSERT_TRUE(pane.wait_until_ended()) << pane.text();
    EXPECT_EQ(pane.exit_status(), "0") << pane.text();
}

TEST(TerminalInTmux, AWindowThatCannotOpenFallsBackQuietlyAndSaysSo) {
    FixtureCourse course;
    // A display named that no X server answers.
    TmuxPane pane("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:987 " +
                  std::string(COURSE_EXE) + " run " + course.script + " --fresh --progress " +
                  (course.dir.path() / "progress.toml").string());
    ASSERT_TRUE(pane.wait_for_text(kPrompt)) << pane.text();
    pane.send_keys("Space");
    ASSERT_TRUE(pane.wait_for_text("The course is finished.")) << pane.text();
    pane.send_keys("Space");
    ASSERT_TRUE(pane.wait_until_ended()) << pane.text();
    const std::string text = pane.text();
    EXPECT_NE(text.find("course: the course is shown in this terminal (no window could be "
                        "opened on the display"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("XDG_RUNTIME_DIR"), std::string::npos) << text;
    EXPECT_EQ(text.find("SDL"), std::string::npos) << text;
}

TEST(TerminalInTmux, KeyScriptAndTypedKeysDriveTheCourseTogether) {
    FixtureCourse course;
    const std::string keys =
        course.dir.write("keys.txt", "# a key the prompt does not take\nx\n").string();
    TmuxPane pane(course.command(" --keys " + keys));
    ASSERT_TRUE(pane.wait_for_text(kPrompt)) << pane.text();
    pane.send_keys("Space");  // the script has run out; the person at the terminal goes on
    ASSERT_TRUE(pane.wait_until_ended()) << pane.text();
    EXPECT_EQ(pane.exit_status(), "0") << pane.text();
}

TEST(TerminalInTmux, CtrlCEndsTheRunWithStatus130AndRestoresTheTerminal) {
    FixtureCourse course;
    TmuxPane pane(course.command());
    ASSERT_TRUE(pane.wait_for_text(kPrompt)) << pane.text();
    pane.send_keys("C-c");
    ASSERT_TRUE(pane.wait_until_ended()) << pane.text();
    EXPECT_EQ(pane.exit_status(), "130");
    EXPECT_EQ(pane.query("#{alternate_on}"), "0");
    EXPECT_NE(pane.text().find("course: the run was stopped with Ctrl-C"), std::string::npos)
        << pane.text();
}

TEST(TerminalInTmux, ColouredTextAndGraphicsScreenWithText) {
    TmuxPane pane(SCREENS_EXE);
    ASSERT_TRUE(pane.wait_for_text("Yellow on blue")) << pane.text();
    PaneRows rows = parse_capture(pane.capture());
    expect_shown(rows, kTop + 2, kLeft + 4, "Yellow on blue", 227, 19);
    expect_shown(rows, kTop + 3, kLeft + 4, "Red on cyan ", 124, 37);
    EXPECT_NE(row_text(rows, kTop + 3).find("█▓"), std::string::npos) << row_text(rows, kTop + 3);

    pane.send_keys("Space");
    ASSERT_TRUE(pane.wait_for_text("Ｇｒａｐｈｉｃｓ  ｔｅｘｔ")) << pane.text();
    // Graphics text colour 1 of palette 0 is green (34), on background blue (19); each PC
    // character takes two terminal columns, a letter as its double-width form (tmux passes no
    // pictures, so the graphics screen is in symbols). Below pixel row 160 the screen is
    // brown (130).
    rows = parse_capture(pane.capture());
    expect_shown(rows, kTop + 2, kLeft + 8, "Ｇｒａｐｈｉｃｓ  ｔｅｘｔ", 34, 19);
    ASSERT_GT(rows[kTop + 22].size(), static_cast<std::size_t>(kLeft + 40));
    EXPECT_EQ(rows[kTop + 22][kLeft + 40].bg, 130);
    EXPECT_EQ(rows[kTop + 10][kLeft + 40].bg, 19);

    // Too small a terminal: a message; large enough again: the screen comes back.
    pane.resize(60, 20);
    ASSERT_TRUE(pane.wait_for_text("too small for the course")) << pane.text();
    pane.resize(kPaneColumns, kPaneRows);
    ASSERT_TRUE(pane.wait_for_text("Ｇｒａｐｈｉｃｓ  ｔｅｘｔ")) << pane.text();

    pane.send_keys("Enter");
    ASSERT_TRUE(pane.wait_until_ended()) << pane.text();
    EXPECT_EQ(pane.exit_status(), "0");
    EXPECT_EQ(pane.query("#{alternate_on}"), "0");
    EXPECT_NE(pane.text().find("screens: done"), std::string::npos) << pane.text();
}

// Text in many colours, blanks between the words, so that colours change along every row.
void many_coloured_text(pc::Display& display, char seed) {
    display.set_mode(pc::ScreenMode::text80, true);
    for (int row = 1; row <= 24; ++row) {
        display.locate(row, 1);
        for (int word = 0; word < 13; ++word) {
            display.set_foreground((row + word + seed) % 16);
            display.set_background((row / 3 + word % 2 + seed) % 8);
            display.print(std::string(1 + (row + word) % 4, static_cast<char>(seed + word)) + " ");
        }
    }
}

void lines_and_text(pc::Display& display, int seed) {
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().set_background(1);
    for (int y = 0; y < 200; y += 3)
        display.graphics().line(0, y, 319, 199 - y, (y / 3 + seed) & 3);
    display.graphics().filled_box(40, 100, 200, 180, 2 + seed % 2);
    for (int row = 3; row <= 21; row += 3) {
        display.locate(row, 2 + seed);
        display.print(std::string(20, static_cast<char>('K' + row + seed)));
    }
}

// The terminal's screen as the frame says, for every cell of the 80 x 25 screen: the character,
// the background, and the foreground of every cell that is not a blank.
std::string differences(const PaneRows& rows, const frontends::TermFrame& frame) {
    auto palette = [](int pc_colour) {
        return frontends::terminal_colour(pc_colour, frontends::ColourDepth::indexed256);
    };
    std::ostringstream out;
    int count = 0;
    for (int row = 1; row <= frontends::TermFrame::rows; ++row) {
        for (int column = 1; column <= frontends::TermFrame::columns; ++column) {
            const frontends::TermCell& want = frame.at(row, column);
            const std::size_t r = kTop + row - 1, c = kLeft + column - 1;
            const PaneCell got = r < rows.size() && c < rows[r].size() ? rows[r][c] : PaneCell{0};
            if (got.ch == want.ch && got.bg == palette(want.bg) &&
                (want.ch == U' ' || got.fg == palette(want.fg)))
                continue;
            if (count++ < 5)
                out << "row " << row << " column " << column << ": shown U+" << std::hex
                    << static_cast<int>(got.ch) << std::dec << " " << got.fg << "/" << got.bg
                    << ", meant U+" << std::hex << static_cast<int>(want.ch) << std::dec << " "
                    << palette(want.fg) << "/" << palette(want.bg) << "\n";
        }
    }
    if (count > 0) out << count << " cells differ";
    return out.str();
}

// The front end's updates, played into a real terminal emulator, show the frames exactly:
// after whole new screens, after small changes that reuse the colours the terminal was left
// in, and with the cursor where the program put it.
TEST(TerminalInTmux, UpdatesShowTheFramesExactly) {
    TempDir dir;
    test_support::Pty pty(kPaneRows, kPaneColumns);
    frontends::TerminalHost host({pty.terminal_fd(), pty.terminal_fd(), "tmux-256color"});
    frontends::FrameComposer composer;
    std::string sent;
    struct Checkpoint {
        std::string what, bytes;
        frontends::TermFrame frame;
    };
    std::vector<Checkpoint> checkpoints;
    auto show = [&](const pc::Display& display) {
        host.present(display);
        sent += pty.take();
    };
    auto checkpoint = [&](const std::string& what, const pc::Display& display) {
        checkpoints.push_back({what, sent, composer.compose(display)});
    };

    pc::Display text, graphics;
    many_coloured_text(text, 'A');
    show(text);
    many_coloured_text(text, 'b');
    text.locate(12, 30);
    text.set_cursor_visible(true);
    show(text);
    checkpoint("a whole new text screen", text);

    lines_and_text(graphics, 0);
    show(graphics);
    lines_and_text(graphics, 1);
    show(graphics);
    checkpoint("a whole new graphics screen", graphics);

    for (int k = 0; k < 30; ++k) {  // typing, the cursor an underscore after each character
        graphics.locate(24, 3 + k % 20);
        graphics.print(std::string(1, static_cast<char>('a' + k)) + (k % 3 == 0 ? " " : "_"));
        show(graphics);
    }
    checkpoint("characters typed one at a time", graphics);

    for (int k = 0; k < 10; ++k) {
        text.set_foreground(k);
        text.set_background(7 - k % 8);
        text.locate(5 + k, 3 + 7 * k);
        text.print(k % 2 == 0 ? "  " : "x ");
        show(text);
    }
    text.locate(14, 65);  // a blank written in another foreground than its own
    show(text);
    checkpoint("small changes in many colours, the cursor on a blank", text);

    for (std::size_t i = 0; i < checkpoints.size(); ++i) {
        const Checkpoint& c = checkpoints[i];
        // The title goes last: once the terminal shows it, it has taken everything before.
        const std::string title = "checkpoint " + std::to_string(i);
        const auto file = dir.write("sent" + std::to_string(i), c.bytes + "\x1b]2;" + title + "\a");
        TmuxPane pane("cat " + file.string() + " && sleep 5");
        for (int tries = 0; tries < 200 && pane.query("#{pane_title}") != title; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(pane.query("#{pane_title}"), title);
        EXPECT_EQ(differences(parse_capture(pane.capture()), c.frame), "") << c.what;
        if (c.frame.cursor.visible) {
            EXPECT_EQ(pane.query("#{cursor_flag} #{cursor_x},#{cursor_y}"),
                      "1 " + std::to_string(kLeft + c.frame.cursor.column - 1) + "," +
                          std::to_string(kTop + c.frame.cursor.row - 1))
                << c.what;
        }
    }
}

}  // namespace
