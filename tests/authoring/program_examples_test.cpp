// The examples of docs/course-format.md, one per lesson program, taken from the page itself:
// each is built in a temporary directory with the authoring commands that its blocks name,
// must pass `course check`, must run headless to its end with its key script, must show and
// print what its key script says, and must need the script's last key. Every lesson program
// has an example, so the page cannot leave one out or drift from what the programs do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "driver/authoring.h"
#include "driver/session.h"
#include "tests/support/lesson_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using Lines = std::vector<std::string>;

const fs::path kPage = fs::path(COURSE_SOURCE_DIR) / "docs/course-format.md";
constexpr const char* kChapter = "## The lesson programs one by one";

struct Example {
    std::string program;
    int line = 0;               // where its section starts on the page
    std::vector<Lines> blocks;  // the fenced blocks, each without its fences
};

struct Page {
    std::string state_head;  // the [state] table that every example's script starts with
    std::vector<Example> examples;
};

bool starts_with(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

std::string joined(const Lines& lines, std::size_t from = 0) {
    std::string text;
    for (std::size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
}

// The chapter's blocks: those before the first program's section give the script head, each
// section headed "### `name`" is one program's example.
Page read_page() {
    std::ifstream in(kPage);
    Page page;
    std::string line;
    bool in_chapter = false, in_block = false;
    Example* example = nullptr;
    Lines block;
    for (int number = 1; std::getline(in, line); ++number) {
        if (in_block) {
            if (starts_with(line, "```")) {
                in_block = false;
                if (example)
                    example->blocks.push_back(block);
                else if (!block.empty() && starts_with(block[0], "# course.toml"))
                    page.state_head = joined(block);
            } else {
                block.push_back(line);
            }
            continue;
        }
        if (starts_with(line, "## ")) {
            in_chapter = line == kChapter;
            example = nullptr;
        } else if (in_chapter && starts_with(line, "### ")) {
            example = nullptr;
            if (starts_with(line, "### `") && line.back() == '`') {
                page.examples.push_back({line.substr(5, line.size() - 6), number, {}});
                example = &page.examples.back();
            }
        } else if (in_chapter && starts_with(line, "```")) {
            in_block = true;
            block.clear();
        }
    }
    return page;
}

const Page& page() {
    static const Page read = read_page();
    return read;
}

// The words of a command line such as "# course text pack unit.txt data/UNIT.DAT".
Lines words_of(const std::string& line) {
    std::istringstream in(line);
    Lines words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A key script without its last key (a "{Name}" or one character).
std::string without_last_key(const std::string& script) {
    std::string keys;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        if (!starts_with(line, "#")) keys += line;
    while (!keys.empty() && keys.back() == '\r') keys.pop_back();
    if (!keys.empty() && keys.back() == '}') {
        keys.erase(keys.rfind('{'));
    } else {
        while (!keys.empty() && (static_cast<unsigned char>(keys.back()) & 0xC0) == 0x80)
            keys.pop_back();  // the continuation bytes of a UTF-8 character
        if (!keys.empty()) keys.pop_back();
    }
    return keys;
}

// What the key script's "# shows:" or "# prints:" lines promise.
Lines promises(const std::string& script, const std::string& kind) {
    Lines found;
    std::istringstream in(script);
    const std::string mark = "# " + kind + ": ";
    for (std::string line; std::getline(in, line);)
        if (starts_with(line, mark)) found.push_back(line.substr(mark.size()));
    return found;
}

std::string all_snapshot_text(const fs::path& dir) {
    std::string text;
    if (!fs::exists(dir)) return text;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".txt") text += test_support::read_file(entry.path());
    return text;
}

struct Built {
    fs::path script, keys;
    std::string key_text;
};

// Makes the example's files as its blocks say: runs each authoring command on its block,
// writes the course script (the head, then the example's lines) and the key script.
Built build(const Example& example, const test_support::TempDir& dir) {
    Built built;
    std::string steps;
    std::ostringstream msg, err;
    for (const Lines& block : example.blocks) {
        EXPECT_FALSE(block.empty()) << "an empty block in " << example.program;
        if (block.empty()) continue;
        if (block[0] == "# course.toml") {
            steps = joined(block, 1);
            continue;
        }
        if (block[0] == "# keys.txt") {
            built.key_text = joined(block);
            continue;
        }
        // Every leading comment line that names a command is run on this block.
        bool saved = false;
        for (const std::string& line : block) {
            Lines words = words_of(line);
            if (words.size() < 6 || (words[0] != "#" && words[0] != "//") || words[1] != "course")
                break;
            const fs::path source = dir.path() / words[4], out = dir.path() / words[5];
            if (!saved) {
                dir.write(words[4], joined(block));
                fs::create_directories(out.parent_path());
                saved = true;
            }
            const std::string command = words[2] + " " + words[3];
            int status = -1;
            if (command == "text pack")
                status = driver::text_pack(source, out, msg, err);
            else if (command == "picture from-text")
                status = driver::picture_from_text(source, out, msg, err);
            else if (command == "font build")
                status = driver::font_build(source, out, msg, err);
            else
                ADD_FAILURE() << example.program << ": a block names the unknown command \"" << line
                              << "\"";
            EXPECT_EQ(status, 0) << example.program << ": " << line << "\n" << err.str();
        }
        EXPECT_TRUE(saved) << example.program << ": a block starting \"" << block[0]
                           << "\" says neither what file it is nor how it is made";
    }
    EXPECT_FALSE(steps.empty()) << example.program << " has no course.toml block";
    EXPECT_FALSE(built.key_text.empty()) << example.program << " has no keys.txt block";
    built.script = dir.write("course.toml", page().state_head + "\n" + steps);
    built.keys = dir.write("keys.txt", built.key_text);
    return built;
}

struct RunResult {
    int status;
    std::string report;
};

RunResult run_example(const fs::path& script, const fs::path& keys,
                      const test_support::TempDir& dir, const std::string& name) {
    driver::RunOptions options;
    options.script = script;
    options.frontend = "headless";
    options.keys = keys;
    options.fresh = true;
    options.progress = dir.path() / (name + "-progress.toml");
    options.snapshot_dir = dir.path() / (name + "-screens");
    options.printer = "file:" + (dir.path() / (name + "-printout.prn")).string();
    std::ostringstream out, err;
    const int status = driver::run_course(options, out, err);
    return {status, out.str() + err.str()};
}

TEST(ProgramExamples, EveryLessonProgramHasOne) {
    ASSERT_TRUE(fs::exists(kPage)) << kPage;
    EXPECT_THAT(page().state_head, HasSubstr("[state]"))
        << "the chapter \"" << kChapter << "\" gives no script head";
    std::set<std::string> documented;
    for (const Example& example : page().examples) documented.insert(example.program);
    std::set<std::string> programs;
    const frame::ProgramRegistry registry = driver::lesson_programs();
    for (const auto* program : registry.all())
        if (program->name != "course_driver") programs.insert(program->name);
    EXPECT_EQ(documented, programs);
    EXPECT_EQ(page().examples.size(), documented.size()) << "a program has two sections";
}

class ProgramExample : public testing::TestWithParam<Example> {};

TEST_P(ProgramExample, IsCheckedAndRunsWithItsKeys) {
    const Example& example = GetParam();
    SCOPED_TRACE(kPage.string() + ":" + std::to_string(example.line));
    test_support::TempDir dir;
    const Built built = build(example, dir);
    ASSERT_FALSE(testing::Test::HasFailure());
    EXPECT_THAT(test_support::read_file(built.script),
                HasSubstr("program = \"" + example.program + "\""));

    std::ostringstream out, err;
    EXPECT_EQ(driver::check_course(built.script, out, err), 0) << out.str() << err.str();
    EXPECT_THAT(out.str() + err.str(), HasSubstr("is ready"));
    EXPECT_THAT(out.str() + err.str(), testing::Not(HasSubstr(": warning: ")));

    const RunResult full = run_example(built.script, built.keys, dir, "full");
    ASSERT_EQ(full.status, 0) << full.report;
    const std::string screens = all_snapshot_text(dir.path() / "full-screens");
    for (const std::string& text : promises(built.key_text, "shows"))
        EXPECT_NE(screens.find(text), std::string::npos)
            << "the screen never shows \"" << text << "\"";
    const fs::path printout = dir.path() / "full-printout.prn";
    for (const std::string& text : promises(built.key_text, "prints")) {
        ASSERT_TRUE(fs::exists(printout)) << "nothing was printed";
        EXPECT_NE(test_support::read_file(printout).find(text), std::string::npos)
            << "the printout does not hold \"" << text << "\"";
    }

    const RunResult short_of_one = run_example(
        built.script, dir.write("short-keys.txt", without_last_key(built.key_text)), dir, "short");
    EXPECT_EQ(short_of_one.status, 1) << "the run does not need the key script's last key";
    EXPECT_THAT(short_of_one.report, HasSubstr("the key script has no keys left"));
}

void PrintTo(const Example& example, std::ostream* out) { *out << example.program; }

INSTANTIATE_TEST_SUITE_P(Page, ProgramExample, testing::ValuesIn(page().examples),
                         [](const testing::TestParamInfo<Example>& info) {
                             return info.param.program;
                         });

}  // namespace
