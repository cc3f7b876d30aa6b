// The `course` command as people meet it: --version, the keys in --help, the same words for a
// missing script from `check` and `run`, a misspelt label answered with the labels there are,
// `course list` in columns, a check of the demo course's source, a window that cannot open
// without noise from the libraries, and the --wrap of `course text show`.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/lesson_fixture.h"

namespace {

using test_support::TempDir;

struct Result {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `course` with these arguments through the shell (arguments are quoted by the caller),
// standard error kept apart from standard output.
Result course(const std::string& arguments, const std::string& environment = "") {
    TempDir dir;
    const std::string err_file = (dir.path() / "stderr").string();
    const std::string command =
        environment + " " + COURSE_EXE + " " + arguments + " 2>" + err_file + " </dev/null";
    Result result;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
            result.out.append(buffer.data(), n);
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.err = test_support::read_file(err_file);
    return result;
}

TEST(Command, VersionAndTheKeysInTheHelp) {
    const Result version = course("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("course ") + COURSE_TEST_VERSION + "\n");
    for (const char* help : {"--help", "run --help"}) {
        SCOPED_TRACE(help);
        const Result shown = course(help);
        EXPECT_EQ(shown.status, 0);
        EXPECT_NE(shown.out.find("F12"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("Alt+Enter"), std::string::npos) << shown.out;
    }
    // The commands that run no course in a window or terminal do not list those keys.
    for (const char* help : {"text --help", "picture from-png --help", "serve --help"}) {
        SCOPED_TRACE(help);
        const Result shown = course(help);
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.out.find("F12"), std::string::npos) << shown.out;
    }
}

// A --wrap that is not two whole numbers from 1 is refused before anything is read.
TEST(Command, TextShowRefusesAWrapThatIsNoColumnAndWidth) {
    TempDir dir;
    const std::string file =
        dir.write("UNIT1.DAT", std::string(40, 'a') + std::string(40, ' ')).string();
    for (const char* wrap : {"1,-5", "0,10", "1,0", "abc", "1,77x", "1"}) {
        SCOPED_TRACE(wrap);
        const Result shown = course(std::string("text show --wrap ") + wrap + " " + file);
        EXPECT_EQ(shown.status, 2);
        EXPECT_NE(shown.err.find("--wrap takes C,W, two whole numbers from 1"), std::string::npos)
            << shown.err;
    }
    EXPECT_EQ(course("text show --wrap 1,77 " + file).status, 0);
}

TEST(Command, AMissingScriptGetsTheSameWordsFromCheckAndRun) {
    const Result check = course("check nosuch.toml");
    const Result run = course("run nosuch.toml --frontend headless");
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(check.err.find("nosuch.toml not found; give the path of a course's .toml file"),
              std::string::npos)
        << check.err;
    EXPECT_EQ(check.err, run.err);
}

TEST(Command, AMisspeltLabelIsAnsweredWithTheLabelsThereAre) {
    TempDir dir;
    dir.write("unit1.txt", "@label welcome\nHello\n>\n@label closing\nBye\n>\n");
    std::filesystem::create_directories(dir.path() / "data");
    const Result pack = course("text pack " + (dir.path() / "unit1.txt").string() + " " +
                               (dir.path() / "data" / "UNIT1.DAT").string());
    ASSERT_EQ(pack.status, 0) << pack.err;
    const std::string script = dir.write("course.toml", R"([course]
title = "Labels"
data = "data"
text = "UNIT1.DAT"

[[step]]
program = "box_text"
label = "welcom"
)")
                                   .string();
    for (const std::string& command :
         {"check " + script, "run " + script + " --frontend headless"}) {
        SCOPED_TRACE(command);
        const Result result = course(command);
        EXPECT_EQ(result.status, 1);
        const std::string said = result.out + result.err;
        EXPECT_NE(said.find("has no label \"welcom\"; did you mean \"welcome\"? Its labels are "
                            "closing and welcome"),
                  std::string::npos)
            << said;
    }
}

TEST(Command, ListShowsTheProgramsInColumns) {
    const Result list = course("list");
    ASSERT_EQ(list.status, 0);
    std::istringstream lines(list.out);
    std::string line;
    std::vector<std::size_t> starts;
    while (std::getline(lines, line)) {
        const std::size_t name_end = line.find(' ');
        ASSERT_NE(name_end, std::string::npos) << line;
        starts.push_back(line.find_first_not_of(' ', name_end));
    }
    ASSERT_GT(starts.size(), 10u);
    for (std::size_t start : starts) EXPECT_EQ(start, starts.front()) << list.out;
}

TEST(Command, CheckingTheDemoSourceChecksTheBuiltDemo) {
    const Result check =
        course(std::string("check ") + COURSE_SOURCE_DIR + "/courses/demo/course.toml");
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("checking the built demo, "), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("is ready"), std::string::npos) << check.out;
    EXPECT_EQ(check.err.find("does not exist"), std::string::npos) << check.err;
}

TEST(Command, NoDisplayForTheWindowIsSaidPlainly) {
    const Result run = course("run --frontend sdl",
                              "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                              "-u XDG_RUNTIME_DIR");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot open a window here (there is no display to show it on)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("XDG_RUNTIME_DIR"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("SDL"), std::string::npos) << run.err;
}

}  // namespace
