// Whole course runs headless: course script, driver prompts, a lesson program, state out, and
// the errors a course author or trainer meets.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "driver/session.h"
#include "tests/support/lesson_fixture.h"

namespace {

using test_support::TempDir;

using test_support::read_file;

const char* kScript = R"(
[course]
title = "Test course"
data = "data"
text = "UNIT1.DAT"

[state]
next_step = 3
prompt_position = "2579"
prompt_texts = ["", "Space bar", "", "Space or Q"]
case_sex = "F"
case_text_4 = "Dana"
case_text_7 = "Dana Lee"
handback_code = 1

[[step]]
program = "pronoun_setup"
args = ["1"]
records = [1, 2]

[[step]]
program = "pronoun_setup"
state = { case_sex = "M", next_step = 1, prompt_position = "2510" }
)";

// Each test gets its own temporary directory for the script, text file, keys, progress, state and
// snapshots, so one run cannot see what another left. The streams collect the run's messages for
// searching.
struct CourseRun : ::testing::Test {
    TempDir dir;
    std::ostringstream out, err;
    std::optional<std::string> printer;  // the run's printer sink (default: PDF printouts)

    // The text file is written as unit1.dat while the script asks for UNIT1.DAT, so where the file
    // system tells case apart the run relies on a match that ignores it. Its two records are just
    // what records = [1, 2] covers.
    std::filesystem::path course(const std::string& script) {
        dir.write("data/unit1.dat", test_support::records({"text", ">"}));
        return dir.write("course.toml", script);
    }
    // Set printer before calling this, since it is copied into the options here. The status is 0
    // for a course that finished or was quit and 1 for one stopped by an error.
    int run(const std::filesystem::path& script, const std::string& keys) {
        driver::RunOptions options;
        options.script = script;
        options.frontend = "headless";
        options.keys = dir.write("keys.txt", keys);
        options.progress = dir.path() / "progress.toml";
        options.state_out = dir.path() / "state.json";
        options.snapshot_dir = dir.path() / "shots";
        options.printer = printer;
        return driver::run_course(options, out, err);
    }
};

TEST_F(CourseRun, RunsDriverProgramDriverAndWritesTheState) {
    // One blank answers the wait in each step. next_step picks from prompt_texts counting from 0,
    // so 3 shows "Space or Q" in the first step and 1 shows "Space bar" in the second.
    ASSERT_EQ(run(course(kScript), "  "), 0) << err.str();
    const std::string state = read_file(dir.path() / "state.json");
    EXPECT_NE(state.find(R"("substitutions": ["Dana", "", "Dana Lee")"), std::string::npos)
        << state;
    // The script sets 2579 and then 2510, so 2270 shows that the state is saved as the run left
    // it, not as the script gave it.
    EXPECT_NE(state.find(R"("prompt_position": "2270")"), std::string::npos) << state;
    EXPECT_NE(state.find(R"("module_arg1": "")"), std::string::npos)
        << state;  // the second step has no args
    EXPECT_NE(state.find(R"("text_first_record": 1)"), std::string::npos) << state;
    // Snapshot at the first wait: the driver's prompt right-aligned to end at column 79.
    const std::string first = read_file(dir.path() / "shots" / "0001-pronoun_setup.txt");
    // A row takes 80 characters and a line break, so row 25 starts at 24 * 81 = 1944; the search
    // finds its end and steps back 80. The prompt's 10 characters fill columns 70 to 79: 69 blanks
    // before, one after.
    EXPECT_EQ(first.substr(first.find('\n', 24 * 81) - 80, 80),
              std::string(69, ' ') + "Space or Q" + " ");
    // The second prompt, at row 25 ending at column 10, was erased by the start-up wait.
    const std::string end = read_file(dir.path() / "shots" / "0003-end.txt");
    // The waits of the two steps used up 0001 and 0002, which makes the closing snapshot 0003.
    EXPECT_EQ(end.substr(24 * 81, 80), std::string(80, ' '));
}

TEST_F(CourseRun, QuitWithQEndsTheCourse) {
    // A single key is enough because Q is taken at the first prompt. Quitting counts as success,
    // and the state file is still written.
    ASSERT_EQ(run(course(kScript), "Q"), 0) << err.str();
    EXPECT_NE(out.str().find("the learner quit at step 1 of 2"), std::string::npos) << out.str();
    EXPECT_NE(read_file(dir.path() / "state.json").find(R"("quit_flag": -1)"), std::string::npos);
}

TEST_F(CourseRun, RunningOutOfKeysStopsWithTheProgramAndTheScreen) {
    // The one blank is spent in the first step, so the run starves at the second step's wait.
    EXPECT_EQ(run(course(kScript), " "), 1);
    EXPECT_NE(err.str().find("\"pronoun_setup\" is waiting for a key"), std::string::npos)
        << err.str();
    // "Space bar" is the second step's prompt, so finding it shows that the message includes the
    // screen as it stood at that wait.
    EXPECT_NE(err.str().find("Space bar"), std::string::npos) << err.str();
}

TEST_F(CourseRun, AProblemAProgramHandledItselfIsShownWithItsStepWhenTheRunEnds) {
    std::string script = kScript;
    const std::string first_step = "program = \"pronoun_setup\"\nargs = [\"1\"]\nrecords = [1, 2]";
    // The found position is used unchecked: if first_step no longer matches kScript letter for
    // letter, replace throws. Asking for records 1 to 10 of a two-record file makes record 3 the
    // first one that fails, yet the run still ends with 0.
    script.replace(script.find(first_step), first_step.size(),
                   "program = \"sales_call_report\"\nrecords = [1, 10]");
    printer = "file:" + (dir.path() / "printout.prn").string();
    ASSERT_EQ(run(course(script), "   "), 0) << err.str();
    EXPECT_NE(
        err.str().find(
            "course: step 1 (sales_call_report): the report stopped with error #62 at line #20: "
            "record 3 lies past the end of UNIT1.DAT (2 records)"),
        std::string::npos)
        << err.str();
}

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

struct BadCourse {
    // Becomes part of the test's name, so it may hold letters, digits and underscores and must be
    // unique in the table.
    const char* name;
    std::string from, to;  // replaced in the good script
    const char* message;
};

// CourseRun is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class BadCourseScript : public CourseRun, public ::testing::WithParamInterface<BadCourse> {};

TEST_P(BadCourseScript, StopsWithAMessageNamingTheProblem) {
    std::string script = kScript;
    const auto& p = GetParam();
    const auto at = script.find(p.from);
    // Catches a table entry that no longer fits kScript, before replace would throw on it. Just
    // the first match is changed.
    ASSERT_NE(at, std::string::npos) << p.from;
    script.replace(at, p.from.size(), p.to);
    // Two blanks carry the unchanged script to its end, so status 1 comes from the replacement and
    // not from a lack of keys.
    EXPECT_EQ(run(course(script), "  "), 1);
    EXPECT_NE(err.str().find(p.message), std::string::npos) << err.str();
}

INSTANTIATE_TEST_SUITE_P(
    Errors, BadCourseScript,
    ::testing::Values(
        BadCourse{"unknown_key",
                  "title = ", "colour = 3\ntitle = ", "line 3: unknown key `colour` in [course]"},
        BadCourse{"unknown_field", "case_sex = \"F\"", "case_sexx = \"F\"",
                  "the course state has no field `case_sexx`"},
        BadCourse{"wrong_type", "next_step = 3", "next_step = \"3\"",
                  "line 8: `next_step` must be a number"},
        BadCourse{"list_too_long", "prompt_texts = [", "prompt_texts = [" + repeat("\"\", ", 17),
                  "holds at most 16"},
        BadCourse{"missing_data", "data = \"data\"\n", "", "[course] needs `data`"},
        BadCourse{"no_such_data_dir", "data = \"data\"", "data = \"nothere\"", "does not exist"},
        BadCourse{"missing_text_file", "text = \"UNIT1.DAT\"", "text = \"UNIT9.DAT\"",
                  "\"UNIT9.DAT\" not found"},
        BadCourse{"unknown_program", "program = \"pronoun_setup\"\nargs",
                  "program = \"pronoun\"\nargs",
                  "course.toml:16: the step names the program \"pronoun\""},
        BadCourse{"unknown_return_program", "handback_code = 1", "return_program = \"nowhere\"",
                  "there is no program called \"nowhere\" (started by pronoun_setup"},
        BadCourse{"toml_syntax", "[[step]]\nprogram = \"pronoun_setup\"\nargs", "[[step]\nprogram",
                  "line 16"},
        BadCourse{"record_past_end", "records = [1, 2]", "records = [1, 2]\ntext = \"short.dat\"",
                  "short.dat"},
        BadCourse{"not_cp437", "\"Dana\"", "\"Dana ☃\"", "code page 437"},
        BadCourse{"error_inside_a_program", "program = \"pronoun_setup\"\nargs",
                  "program = \"text_page\"\nargs",
                  "course: step 1 (text_page): there is no picture to place"},
        BadCourse{"non_ascii_outside_strings", "handback_code = 1", "handback_code = 1 é",
                  "line 14: a character outside the ASCII set stands outside a string or comment"}),
    [](const auto& info) { return std::string(info.param.name); });

// The course script is the good one, so the failure comes from the key file, and the message has
// to give its name and line.
TEST_F(CourseRun, UnreadableKeyScriptIsNamed) {
    driver::RunOptions options;
    options.script = course(kScript);
    options.frontend = "headless";
    options.progress = dir.path() / "progress.toml";
    options.keys = dir.write("keys.txt", "{Nope}");
    EXPECT_EQ(driver::run_course(options, out, err), 1);
    EXPECT_NE(err.str().find("keys.txt, line 1"), std::string::npos) << err.str();
}

}  // namespace
