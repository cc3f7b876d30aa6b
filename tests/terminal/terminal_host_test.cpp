// The terminal front end on a pseudo-terminal: keys typed arrive as PC keys, only changed
// cells are sent, a small terminal gets a message until it is resized, and an ending signal
// stops the run and gives the terminal back.
#include "platform/frontends/terminal/terminal_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "platform/pc/errors.h"
#include "platform/pc/machine.h"
#include "tests/terminal/pty.h"

namespace {

using frontends::TerminalHost;
using test_support::Pty;

// The terminal side serves as both input and output. Only the descriptor's number is handed over
// and the Pty closes it, so the Pty must be declared before the host and outlive it.
frontends::TerminalOptions on(const Pty& pty) {
    return {pty.terminal_fd(), pty.terminal_fd(), "xterm-256color"};
}

// Gathers keys over at most 50 waits, so a missing key ends in a short list instead of a hang.
// Each wait's keys are all drained, so the list can also be longer than `count`; callers compare
// the whole list.
std::vector<pc::Key> collect(TerminalHost& host, std::size_t count) {
    pc::Keyboard keyboard;
    std::vector<pc::Key> keys;
    for (int tries = 0; tries < 50 && keys.size() < count; ++tries) {
        host.collect_keys(keyboard, 100);
        while (auto key = keyboard.pop()) keys.push_back(*key);
    }
    return keys;
}

TEST(TerminalHost, KeysTypedArriveAsPcKeyValues) {
    Pty pty(30, 100);
    TerminalHost host(on(pty));
    host.present(pc::Display{});
    // xterm's codes for Up, F1, x, Enter, e acute (UTF-8), Del, End.
    pty.type("\x1bOA\x1bOPx\r\xc3\xa9\x1b[3~\x1bOF");
    // The e acute is typed as two UTF-8 bytes but arrives as one code page 437 character, 0x82
    // (130). Keys without a character arrive as a zero character and a scan code, such as 72 for
    // Up.
    const std::vector<pc::Key> expected = {pc::Key{'\0', 72}, pc::Key{'\0', 59}, "x", "\r", "\x82",
                                           pc::Key{'\0', 83}, pc::Key{'\0', 79}};
    EXPECT_EQ(collect(host, expected.size()), expected);
}

TEST(TerminalHost, TypedKeysComeBeforeTheKeyScriptAndNeverRunOut) {
    Pty pty(30, 100);
    TerminalHost host(on(pty));
    pc::Machine machine(host);
    machine.set_key_script(pc::KeyScript({"s"}));
    pty.type("t");
    // The typed key must be waiting before the first wait_key, or the script's "s" could rightly
    // come first.
    pty.wait_typed();
    EXPECT_EQ(machine.wait_key(), "t");
    EXPECT_EQ(machine.wait_key(), "s");
    // The script is used up: the machine waits for the person instead of giving up.
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pty.type("u");
    });
    EXPECT_EQ(machine.wait_key(), "u");
    typist.join();
}

TEST(TerminalHost, AWaitForKeysEndsWithAKeyNotWithOtherEvents) {
    Pty pty(30, 100);
    TerminalHost host(on(pty));
    host.present(pc::Display{});
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.resize(30, 110);
        // The new size is set before the signal is raised, so a host that reads the size on
        // SIGWINCH finds 110 columns.
        std::raise(SIGWINCH);  // the kernel tells only the terminal's own processes
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.type("k");
    });
    pc::Keyboard keyboard;
    // The limit is far longer than the typist's pauses of 50 and 100 ms. A wait that ended at the
    // resize would leave the keyboard empty and fail the comparison below.
    host.collect_keys(keyboard, 5000);
    typist.join();
    EXPECT_EQ(keyboard.pop(), pc::Key("k")) << "the resize redraws the screen, the wait goes on";
}

TEST(TerminalHost, SendsTheColoursAndOnlyWhatChanged) {
    Pty pty(30, 100);
    TerminalHost host(on(pty));
    // The escape sequence expected below holds palette numbers, so it is only right at this depth.
    ASSERT_EQ(host.colour_depth(), frontends::ColourDepth::indexed256);
    pc::Display display;
    display.set_foreground(14);
    display.set_background(1);
    display.locate(3, 5);
    display.print("Yellow on blue");
    host.present(display);
    const std::string first = pty.take();
    EXPECT_NE(first.find("Yellow on blue"), std::string::npos);
    EXPECT_NE(first.find("\x1b[38;5;227;48;5;19mYellow"), std::string::npos)
        << "yellow and blue as palette entries 227 and 19, in one sequence";

    host.present(display);
    // take() waits for its own marker to come through and removes it, so an empty string means
    // that nothing was sent, not that output is still on its way.
    EXPECT_EQ(pty.take(), "") << "nothing changed, nothing sent";

    display.locate(10, 1);
    display.print("Second line");
    host.present(display);
    const std::string change = pty.take();
    EXPECT_NE(change.find("Second line"), std::string::npos);
    EXPECT_EQ(change.find("Yellow"), std::string::npos) << "the unchanged row is not sent again";
    // "Second line" is 11 bytes, which leaves at most 48 for cursor movement and colours.
    EXPECT_LT(change.size(), 60u) << testing::PrintToString(change);
}

TEST(TerminalHost, SmallTerminalShowsAMessageUntilItIsLargeEnough) {
    Pty pty(20, 60);
    TerminalHost host(on(pty));
    pc::Display display;
    display.print("The course screen");
    // present() does not return while the terminal is too small, so it runs on its own thread and
    // this one does the resizing. The display must stay untouched until the join.
    std::thread presenting(
        [&] { host.present(display); });  // waits while the terminal is too small
    EXPECT_TRUE(pty.wait_for("too small for the course"));
    EXPECT_EQ(pty.output().find("The course screen"), std::string::npos);

    pty.resize(30, 100);
    std::raise(SIGWINCH);  // the kernel tells only the terminal's own processes
    presenting.join();
    EXPECT_TRUE(pty.wait_for("The course screen"));
}

TEST(TerminalHost, EndingSignalStopsTheRunAndRestoresTheTerminal) {
    Pty pty(30, 100);
    termios before{};
    tcgetattr(pty.terminal_fd(), &before);
    {
        // The inner block ends the host's life before the terminal's settings are read again
        // below.
        TerminalHost host(on(pty));
        host.present(pc::Display{});
        termios during{};
        tcgetattr(pty.terminal_fd(), &during);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "keys are read one by one, unechoed";

        // raise() returns only after the handler has run, so the request to end is already there
        // when collect_keys starts.
        std::raise(SIGTERM);
        pc::Keyboard keyboard;
        try {
            host.collect_keys(keyboard, 1000);
            FAIL() << "no SessionEnded";
        } catch (const pc::SessionEnded& ended) {
            EXPECT_EQ(ended.signal_number, SIGTERM);
            EXPECT_STREQ(ended.what(), "the run was stopped by SIGTERM");
        }
        // The request is not used up by the first exception: a later call on the same host throws
        // again.
        EXPECT_THROW(host.sleep_ms(10), pc::SessionEnded);
        // Empties the output while the host still lives, so the sequence looked for after the
        // block can only come from its destruction.
        pty.take();
    }
    termios after{};
    tcgetattr(pty.terminal_fd(), &after);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
    EXPECT_NE(pty.output().find("\x1b[?1049l"), std::string::npos)
        << "back from the alternate screen";

    struct sigaction action {};
    sigaction(SIGTERM, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << "the program's own signal handling is back";
}

TEST(TerminalHost, CursorShowsWhereTheProgramWritesInItsShape) {
    Pty pty(30, 100);
    TerminalHost host(on(pty));
    pc::Display display;
    host.present(display);
    pty.take();
    display.locate(5, 10);
    display.set_cursor_visible(true);
    host.present(display);
    // The 25 by 80 screen is centred in 30 by 100: (30 - 25) / 2 gives 2 rows above and (100 - 80)
    // / 2 gives 10 columns to the left, so row 5, column 10 lands on row 7, column 20.
    ASSERT_TRUE(pty.wait_for("\x1b[7;20H")) << "row 5, column 10 of the centred screen";
    std::string sent = pty.take();
    EXPECT_NE(sent.find("\x1b[?25h"), std::string::npos) << "shown";
    EXPECT_NE(sent.find("\x1b[4 q"), std::string::npos) << "an underline";

    display.set_cursor_shape(1, 7);
    host.present(display);
    EXPECT_TRUE(pty.wait_for("\x1b[2 q")) << "a block";
    pty.take();
    display.set_cursor_visible(false);
    host.present(display);
    EXPECT_TRUE(pty.wait_for("\x1b[?25l")) << "hidden";
}

// A program that dies of an exception nobody catches still gives the terminal back.
TEST(TerminalHost, UncaughtExceptionRestoresTheTerminal) {
    Pty pty(30, 100);
    termios before{};
    tcgetattr(pty.terminal_fd(), &before);
    // The exception has to end a whole process, so the host lives in a forked child while the
    // parent keeps the Pty and collects the output. The child's host is never destroyed, because
    // the program is terminated first; the terminal must be restored some other way.
    const pid_t child = pty.fork_child([&] {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);  // the runtime's own message about the exception
        TerminalHost host(on(pty));
        host.present(pc::Display{});
        // Out of a thread's function, as out of main, an exception ends the program.
        std::thread([] { throw std::runtime_error("a fault in a lesson program"); }).join();
    });
    int status = 0;
    waitpid(child, &status, 0);
    // WTERMSIG means something only for a child that a signal ended, hence the ASSERT. SIGABRT
    // shows that restoring the terminal does not hide the crash.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_TRUE(pty.wait_for("\x1b[?1049l")) << "back from the alternate screen";
    termios after{};
    tcgetattr(pty.terminal_fd(), &after);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
}

TEST(TerminalHost, BeepRingsTheBellAndATonePutsANoteBesideTheScreen) {
    Pty pty(30, 100);
    TerminalHost host(on(pty));
    host.present(pc::Display{});
    pty.take();
    host.bell();
    EXPECT_TRUE(pty.wait_for("\a"));
    pty.take();
    host.play_tone(440, 5);
    EXPECT_TRUE(pty.wait_for("\u266A"));
    pty.take();
    // The display is as blank as before, so output here can only come from removing the note. The
    // take() above matters, as an empty text matches whatever output is left.
    host.present(pc::Display{});
    EXPECT_TRUE(pty.wait_for("")) << "the note is taken away again";
}

}  // namespace
