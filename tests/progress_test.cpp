// Learner progress: saved after every step, resumed, and never lost or silently replaced.
#include "driver/progress.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "driver/session.h"
#include "platform/pc/display_image.h"
#include "platform/pc/errors.h"
#include "platform/pc/text_snapshot.h"
#include "tests/support/lesson_fixture.h"

namespace {

using test_support::TempDir;

using test_support::read_file;

// The saves of one run into a progress file of a fresh directory, through one saver.
struct OneRunsSaves : testing::Test {
    TempDir dir;
    const std::filesystem::path file = dir.path() / "progress.toml";
    const std::filesystem::path course = dir.path() / "course.toml";
    driver::Progress progress;
    driver::ProgressSaver saver{file};
    OneRunsSaves() { progress.course = driver::progress_course_id(course); }
};

// The same numbers on every run of a test: next(below) is one from 0 to below - 1.
struct Numbers {
    unsigned seed;
    unsigned operator()(unsigned below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    }
};

TEST(ProgressFile, KeepsEveryFieldAndEveryByte) {
    TempDir dir;
    driver::Progress progress;
    progress.course = driver::progress_course_id(dir.path() / "course.toml");
    progress.step = 4;
    progress.open_text = "B:\\UNIT1\\UN1B.DAT";
    frame::CourseState& s = progress.state;
    s.next_step = 19;
    s.exercise_result = 2.5f;
    s.true_value = -1;
    s.prompt_text = std::string("\0\x01\"\\\xe5\xff end", 10);
    s.answer_text[6] = "A question \xdb";
    s.substitutions[9] = "last";
    s.frame_picture = {0, 1, 2, 253, 254, 255, 7};
    pc::Display display;
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().line(0, 0, 319, 199, 2);
    display.print("Step one");
    progress.screen = pc::save_display(display);
    const auto file = dir.path() / "progress.toml";
    driver::save_progress(file, progress);

    const auto loaded = driver::load_progress(file, dir.path() / "course.toml");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->step, 4u);
    EXPECT_EQ(loaded->open_text, progress.open_text);
    EXPECT_EQ(loaded->state.next_step, 19);
    EXPECT_EQ(loaded->state.exercise_result, 2.5f);
    EXPECT_EQ(loaded->state.prompt_text, s.prompt_text);
    EXPECT_EQ(loaded->state.answer_text, s.answer_text);
    EXPECT_EQ(loaded->state.substitutions, s.substitutions);
    EXPECT_EQ(loaded->state.frame_picture, s.frame_picture);
    EXPECT_EQ(loaded->state.text_lines, s.text_lines);
    EXPECT_EQ(loaded->screen, progress.screen);
}

// A progress file as the first format wrote it (the picture store as plain base64, no screen)
// made from one of today's by the same change.
std::string first_format(std::string text, const std::string& picture_base64) {
    auto replace_line = [&](const std::string& start, const std::string& with) {
        const auto at = text.find("\n" + start);
        ASSERT_NE(at, std::string::npos) << start;
        const auto end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, with);
    };
    replace_line("format = ", "format = 1");
    replace_line("frame_picture = ", "frame_picture = \"" + picture_base64 + "\"");
    const auto screen = text.find("\nscreen = ");
    text.erase(screen + 1, text.find('\n', screen + 1) - screen);
    return text;
}

TEST(ProgressFile, FilesOfTheFirstFormatStillLoad) {
    TempDir dir;
    driver::Progress progress;
    progress.course = driver::progress_course_id(dir.path() / "course.toml");
    progress.step = 3;
    progress.state.answer_text[1] = "What are your plans?";
    progress.state.frame_picture = {9, 9, 9};
    const auto file = dir.path() / "progress.toml";
    driver::save_progress(file, progress);
    dir.write("progress.toml", first_format(read_file(file), "AAEC/w=="));
    const auto loaded = driver::load_progress(file, dir.path() / "course.toml");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->step, 3u);
    EXPECT_EQ(loaded->state.answer_text[1], "What are your plans?");
    EXPECT_EQ(loaded->state.frame_picture, (frame::Picture{0, 1, 2, 255}));
    EXPECT_TRUE(loaded->screen.empty());
}

// The text of one line of a progress file (the line starting with START).
std::string line_of(const std::string& text, const std::string& start) {
    const auto at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// A saved screen that is not whole makes the progress damaged, as any other bad value does.
TEST(ProgressFile, ADamagedScreenIsADamagedProgress) {
    TempDir dir;
    driver::Progress progress;
    progress.course = driver::progress_course_id(dir.path() / "course.toml");
    pc::Display display;
    display.print("What does Lena want to achieve?");
    display.locate(12, 30);
    display.print("A row further down");
    progress.screen = pc::save_display(display);
    progress.state.frame_picture = {1, 2, 3};
    const auto file = dir.path() / "progress.toml";
    driver::save_progress(file, progress);
    const std::string good = read_file(file);
    // Bytes that unpack well but are no screen: those of the picture store, saved as one.
    driver::Progress not_a_screen = progress;
    not_a_screen.screen = progress.state.frame_picture;
    driver::save_progress(dir.path() / "foreign.toml", not_a_screen);
    const std::string foreign = read_file(dir.path() / "foreign.toml");

    const std::string screen = line_of(good, "screen = ");
    ASSERT_EQ(screen.substr(0, 10), "screen = [");
    // The first part (the characters of the first rows) as it is in the file.
    const auto part_at = screen.find('"') + 1;
    const std::string part = screen.substr(part_at, screen.find('"', part_at) - part_at);
    ASSERT_GT(part.size(), 12u);
    auto with_screen = [&](const std::string& line) {
        std::string text = good;
        text.replace(text.find(screen), screen.size(), line);
        return text;
    };
    auto with_part = [&](const std::string& replacement) {
        std::string line = screen;
        line.replace(part_at, part.size(), replacement);
        return with_screen(line);
    };
    std::string flipped = part;
    flipped[part.size() / 2] = flipped[part.size() / 2] == 'A' ? 'B' : 'A';
    std::string fewer = screen;
    fewer.erase(fewer.rfind(", \""), fewer.rfind('"') + 1 - fewer.rfind(", \""));
    std::string shorter = good;
    shorter.replace(shorter.find("\nscreen_bytes = ") + 16, 5, "-1");
    const std::pair<std::string, std::string> cases[] = {
        {with_part("not base64!"), "`screen` part 1 is not base64"},
        {with_part("CQAAAAAA"), "`screen` part 1 does not hold packed bytes"},  // kind 9
        {with_part("AAAAAAAA"), "`screen` part 1 does not unpack"},
        {with_part(flipped), "`screen` part 1 does not unpack"},
        {with_screen(fewer), "`screen` is not a list of"},
        {with_screen("screen = \"" + part + "\""), "`screen` is not a list of"},
        {shorter, "`screen_bytes` is -1"},
        {foreign, "the saved screen does not start as"},
    };
    for (const auto& [content, message] : cases) {
        dir.write("progress.toml", content);
        try {
            driver::load_progress(file, dir.path() / "course.toml");
            ADD_FAILURE() << "accepted: " << message;
        } catch (const pc::CourseDataError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find("is damaged"), std::string::npos) << what;
            EXPECT_NE(what.find(message), std::string::npos) << message << " / " << what;
        }
        EXPECT_EQ(read_file(file), content);
    }
}

// A progress file of the second format (the screen packed whole), as that version wrote it
// at step 11 of the demo course, loads with its screen; a damaged one is refused.
TEST(ProgressFile, FilesOfTheSecondFormatStillLoad) {
    TempDir dir;
    const auto course = dir.path() / "course.toml";
    std::string text =
        read_file(std::filesystem::path(COURSE_SOURCE_DIR) / "tests/golden/progress-format2.toml");
    const std::string course_line = line_of(text, "course = ");
    ASSERT_FALSE(course_line.empty());
    text.replace(text.find(course_line), course_line.size(),
                 "course = \"" + driver::progress_course_id(course) + "\"");
    const auto file = dir.write("progress.toml", text);
    const auto loaded = driver::load_progress(file, course);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->step, 10u);
    EXPECT_EQ(loaded->open_text, "UNIT1.DAT");
    EXPECT_EQ(loaded->state.case_text_4, "Lena");
    EXPECT_EQ(loaded->state.prompt_text, "Space bar to continue, Q to quit");
    ASSERT_FALSE(loaded->screen.empty());
    pc::Display display;
    pc::load_display(display, loaded->screen);
    EXPECT_NE(pc::text_snapshot(display).find("Each wagon is a phase of the call"),
              std::string::npos)
        << pc::text_snapshot(display);

    // Saved again, it is a file of today's format with the same screen.
    driver::save_progress(file, *loaded);
    EXPECT_EQ(line_of(read_file(file), "format = "), "format = 3");
    EXPECT_EQ(driver::load_progress(file, course)->screen, loaded->screen);

    const std::string screen = line_of(text, "screen = ");
    std::string flipped = screen;
    flipped[screen.size() / 2] = flipped[screen.size() / 2] == 'A' ? 'B' : 'A';
    text.replace(text.find(screen), screen.size(), flipped);
    dir.write("progress.toml", text);
    try {
        driver::load_progress(file, course);
        ADD_FAILURE() << "a damaged screen of the second format was accepted";
    } catch (const pc::CourseDataError& error) {
        EXPECT_NE(std::string(error.what()).find("is damaged (`screen`"), std::string::npos)
            << error.what();
    }
}

// Many saves of one run, each changing other things (text in any row, lines on the graphics
// screen, a change of mode, display memory written, which makes the screen longer, answers
// longer and shorter, a number from 0 to -0 and back): every save loads as it was made, and the
// backup as the one before.
TEST_F(OneRunsSaves, EverySaveOfARunLoadsAsItWasMade) {
    pc::Display display;
    std::vector<std::uint8_t> last_screen;
    Numbers next{7u};
    for (std::size_t step = 1; step <= 40; ++step) {
        switch (next(5)) {
            case 0:
                display.locate(1 + static_cast<int>(next(24)), 1 + static_cast<int>(next(60)));
                display.print("Step " + std::to_string(step));
                break;
            case 1:
                if (display.mode() != pc::ScreenMode::graphics)
                    display.set_mode(pc::ScreenMode::graphics, true);
                display.graphics().line(static_cast<int>(next(320)), 0, static_cast<int>(next(320)),
                                        199, 1 + static_cast<int>(next(3)));
                break;
            case 2:
                display.set_mode(next(2) ? pc::ScreenMode::text80 : pc::ScreenMode::text40, true);
                break;
            case 3:
                display.poke(static_cast<int>(next(4000)), static_cast<int>(next(256)));
                break;
            default:
                break;  // the same screen as the step before
        }
        progress.step = step;
        progress.state.answer_text[1 + step % 3] = std::string(next(3) * 300, 'a' + step % 26);
        progress.state.exercise_result = step % 2 ? -0.0f : 0.0f;  // equal, but not the same
        progress.screen = pc::save_display(display);
        saver.save(progress);
        const auto saved = driver::load_progress(file, course);
        ASSERT_TRUE(saved) << step;
        EXPECT_EQ(saved->step, step);
        EXPECT_EQ(saved->state.answer_text, progress.state.answer_text) << step;
        EXPECT_EQ(std::signbit(saved->state.exercise_result), step % 2 == 1) << step;
        EXPECT_EQ(saved->screen, progress.screen) << step;
        if (step > 1) {
            const auto backup = driver::load_progress(file.string() + ".bak", course);
            EXPECT_EQ(backup->step, step - 1);
            EXPECT_EQ(backup->screen, last_screen) << step;
        }
        last_screen = progress.screen;
    }
}

// A run saves each screen into the buffer of the save before (pc::save_display into the same
// vector): a screen that has fewer display memory bytes than the last one (a screen put back),
// a change of mode and a screen that grows again each load as the display they were made from,
// with nothing of the screen before.
TEST_F(OneRunsSaves, ASaveIntoTheLastSavesBufferLoadsAsItsDisplay) {
    pc::Display display;
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().line(0, 0, 319, 199, 3);
    for (int address = 100; address < 140; ++address) display.poke(address, address);
    pc::Display plain;
    plain.print("A plain text screen");
    std::vector<std::function<void()>> changes = {
        [] {},
        [&] { display.put_back(plain); },  // forty display memory bytes fewer
        [&] { display.set_mode(pc::ScreenMode::text40, false); },
        [&] {
            display.set_mode(pc::ScreenMode::graphics, true);
            display.poke(7, 9);
            display.graphics().filled_box(5, 5, 300, 150, 2);
        },
        [&] { display.put_back(plain); },
    };
    for (std::size_t step = 0; step < changes.size(); ++step) {
        changes[step]();
        pc::save_display(display, progress.screen);
        ASSERT_EQ(progress.screen, pc::save_display(display)) << step;
        progress.step = step;
        saver.save(progress);
        const auto saved = driver::load_progress(file, course);
        ASSERT_TRUE(saved) << step;
        ASSERT_EQ(saved->screen, pc::save_display(display)) << step;
        pc::Display loaded;
        pc::load_display(loaded, saved->screen);
        EXPECT_EQ(pc::text_snapshot(loaded), pc::text_snapshot(display)) << step;
        EXPECT_EQ(loaded.peek(120), display.peek(120)) << step;
    }
}

// The parts of a screen are packed in runs: runs of every length around the shortest (3), the
// longest (130) and the eight bytes looked at together, starting anywhere in a part and
// reaching over its end, all come back byte for byte over the saves of one run.
TEST_F(OneRunsSaves, ScreenPartsInRunsOfAnyLengthComeBack) {
    Numbers next{11u};
    const std::size_t lengths[] = {1, 2, 3, 4, 7, 8, 9, 10, 11, 16, 17, 129, 130, 131, 133, 300};
    for (std::size_t step = 1; step <= 30; ++step) {
        // The characters of the four text pages (8000 bytes, eight parts of the screen) in
        // runs of one character and stretches of different ones.
        pc::Display display;
        std::vector<std::uint8_t> chars;
        while (chars.size() < 8000) {
            const std::size_t n = lengths[next(std::size(lengths))];
            if (next(3) == 0) {
                for (std::size_t i = 0; i < n; ++i) chars.push_back(static_cast<std::uint8_t>(i));
            } else {
                chars.insert(chars.end(), n, static_cast<std::uint8_t>(next(3) ? next(256) : 0));
            }
        }
        std::size_t at = 0;
        for (int page = 0; page < pc::TextScreen::page_count; ++page)
            for (int row = 1; row <= pc::TextScreen::rows; ++row)
                for (int column = 1; column <= pc::TextScreen::max_columns; ++column)
                    display.text().cell(page, row, column) =
                        pc::Cell{chars[at++], static_cast<std::uint8_t>(next(16)), 0};
        pc::save_display(display, progress.screen);
        progress.step = step;
        saver.save(progress);
        const auto saved = driver::load_progress(file, course);
        ASSERT_TRUE(saved) << step;
        ASSERT_EQ(saved->screen, progress.screen) << step;
    }
}

// The spare that a saver writes over between saves is taken only while it is still the
// saver's own file: one given a second name, or one put in its place, is not written
// through, and every save lands in the progress file.
TEST_F(OneRunsSaves, ASpareChangedBetweenSavesIsNotWrittenThrough) {
    const std::string spare = file.string() + ".new-" + std::to_string(getpid());
    for (std::size_t step = 1; step <= 3; ++step) {
        progress.step = step;
        saver.save(progress);
    }
    // A second name for the spare: its bytes must stay as they are.
    ASSERT_EQ(::link(spare.c_str(), (dir.path() / "kept").c_str()), 0);
    const std::string kept = read_file(dir.path() / "kept");
    progress.step = 4;
    saver.save(progress);
    EXPECT_EQ(read_file(dir.path() / "kept"), kept);
    EXPECT_EQ(driver::load_progress(file, course)->step, 4u);
    // Another file put in the spare's place (the spare the saver holds is then no file's).
    for (std::size_t step = 5; step <= 7; ++step) {
        dir.write("other", "not a progress file");
        ASSERT_EQ(::rename((dir.path() / "other").c_str(), spare.c_str()), 0);
        progress.step = step;
        saver.save(progress);
        EXPECT_EQ(driver::load_progress(file, course)->step, step);
        EXPECT_EQ(driver::load_progress(file.string() + ".bak", course)->step, step - 1);
    }
}

// A save much shorter than the one before leaves nothing of the longer one in the file.
TEST_F(OneRunsSaves, AShorterSaveLeavesNothingOfTheLongerOne) {
    const std::size_t lengths[] = {0, 200, 255, 3, 255, 0, 0, 0};
    for (std::size_t step = 0; step < std::size(lengths); ++step) {
        progress.step = step;
        for (auto& line : progress.state.answer_text) line = std::string(lengths[step], 'w');
        saver.save(progress);
        const auto saved = driver::load_progress(file, course);
        EXPECT_EQ(saved->state.answer_text, progress.state.answer_text) << step;
        EXPECT_EQ(read_file(file).find("www" + std::string(lengths[step], 'w')), std::string::npos)
            << step;
    }
    EXPECT_LT(std::filesystem::file_size(file), 8192u);
}

// One run's saves: each keeps the one before as the backup, and the saver leaves no file of
// its own behind.
TEST(ProgressFile, ARunsSavesKeepTheBackupAndLeaveNothingBehind) {
    TempDir dir;
    const auto file = dir.path() / "progress.toml";
    const auto course = dir.path() / "course.toml";
    driver::Progress progress;
    progress.course = driver::progress_course_id(course);
    {
        driver::ProgressSaver saver(file);
        pc::Display display;
        for (std::size_t step = 1; step <= 6; ++step) {
            progress.step = step;
            progress.state.answer_text[1] = std::string(step * 7, 'a' + static_cast<char>(step));
            if (step % 2) display.print("step " + std::to_string(step));
            progress.screen = pc::save_display(display);
            saver.save(progress);
            const auto saved = driver::load_progress(file, course);
            EXPECT_EQ(saved->step, step);
            EXPECT_EQ(saved->state.answer_text[1], progress.state.answer_text[1]);
            EXPECT_EQ(saved->screen, progress.screen);
            if (step > 1) {
                const auto backup = driver::load_progress(file.string() + ".bak", course);
                EXPECT_EQ(backup->step, step - 1);
                EXPECT_EQ(backup->state.answer_text[1].size(), (step - 1) * 7);
            }
        }
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"progress.toml", "progress.toml.bak"}));
}

TEST(ProgressFile, KeepsThePreviousSaveAsBackup) {
    TempDir dir;
    const auto file = dir.path() / "progress.toml";
    driver::Progress progress;
    progress.course = driver::progress_course_id(dir.path() / "course.toml");
    progress.step = 1;
    driver::save_progress(file, progress);
    progress.step = 2;
    driver::save_progress(file, progress);
    EXPECT_EQ(driver::load_progress(file, dir.path() / "course.toml")->step, 2u);
    EXPECT_EQ(
        driver::load_progress(dir.path() / "progress.toml.bak", dir.path() / "course.toml")->step,
        1u);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".new"), std::string::npos) << entry.path();
}

struct Unusable {
    const char* name;
    std::string content;
    const char* message;
};

class UnusableProgress : public ::testing::TestWithParam<Unusable> {};

TEST_P(UnusableProgress, IsRefusedWithAMessageAndLeftAlone) {
    TempDir dir;
    const auto file = dir.write("progress.toml", GetParam().content);
    try {
        driver::load_progress(file, dir.path() / "course.toml");
        FAIL() << "accepted";
    } catch (const pc::CourseDataError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("--fresh"), std::string::npos) << error.what();
    }
    EXPECT_EQ(read_file(file), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableProgress,
    ::testing::Values(
        Unusable{"cut", "[progress]\nformat = 1\ncourse = \"x", "is damaged"},
        Unusable{"not_ours", "[other]\nx = 1\n", "is not a progress file"},
        Unusable{"other_version", "[progress]\nformat = 99\n[state]\n", "another version"},
        Unusable{
            "other_course",
            "[progress]\nformat = 1\ncourse = \"/elsewhere/course.toml\"\nstep = 0\ntext = \"\"\n"
            "finished = false\n[state]\n",
            "is damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

// Saves to a file system that takes only a few bytes more (a full disk): the save fails with
// the system's reason, and neither its temporary file nor a change to the last save remains.
TEST(ProgressFile, ASaveThatCannotBeWrittenSaysWhyAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto file = dir.path() / "progress.toml";
    driver::Progress progress;
    progress.course = driver::progress_course_id(dir.path() / "course.toml");
    progress.step = 1;
    driver::save_progress(file, progress);
    const std::string last_save = read_file(file);

    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    progress.step = 2;
    std::string message;
    try {
        driver::save_progress(file, progress);
    } catch (const pc::CourseDataError& error) {
        message = error.what();
    }
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_EQ(message.find(".new-"), std::string::npos) << message;
    EXPECT_EQ(read_file(file), last_save);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".new-"), std::string::npos) << entry.path();
}

const char* kCourse = R"(
[course]
data = "data"
text = "UNIT1.DAT"
[state]
prompt_position = "2579"
prompt_texts = ["", "", "", "Space or Q"]
case_sex = "F"
case_text_4 = "Dana"
[[step]]
program = "pronoun_setup"
state = { next_step = 3 }
[[step]]
program = "pronoun_setup"
state = { next_step = 3, case_text_4 = "Robin" }
)";

struct Resume : ::testing::Test {
    TempDir dir;
    std::ostringstream out, err;
    std::filesystem::path script = [this] {
        dir.write("data/unit1.dat", test_support::records({"x", ">"}));
        return dir.write("course.toml", kCourse);
    }();
    int run(const std::string& keys, bool fresh = false) {
        driver::RunOptions options;
        options.script = script;
        options.frontend = "headless";
        options.keys = dir.write("keys.txt", keys);
        options.progress = dir.path() / "state" / "progress.toml";
        options.state_out = dir.path() / "state.json";
        options.fresh = fresh;
        return driver::run_course(options, out, err);
    }
};

TEST_F(Resume, AQuitResumesAtTheStepWhereTheLearnerLeft) {
    ASSERT_EQ(run(" Q"), 0) << err.str();  // step 1 runs, the learner quits at step 2
    EXPECT_NE(read_file(dir.path() / "state.json").find(R"("substitutions": ["Dana")"),
              std::string::npos);
    ASSERT_EQ(run(" "), 0) << err.str();  // goes on with step 2 only
    EXPECT_NE(out.str().find("going on at step 2 of 2"), std::string::npos) << out.str();
    EXPECT_NE(read_file(dir.path() / "state.json").find(R"("substitutions": ["Robin")"),
              std::string::npos);
    ASSERT_EQ(run("  "), 0) << err.str();  // finished: starts again
    EXPECT_NE(out.str().find("starts again from the beginning"), std::string::npos) << out.str();
}

// The temporary file of a save cut short (a run killed while it saved) is removed when the
// course runs next; one of a run that is still going, and other files, are left alone.
TEST_F(Resume, TemporaryFilesOfEndedRunsAreRemovedAtTheNextStart) {
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const auto state = dir.path() / "state";
    const auto stale = dir.write("state/progress.toml.new-" + std::to_string(ended), "cut");
    const std::vector<std::filesystem::path> kept = {
        dir.write("state/progress.toml.new-" + std::to_string(getppid()), "saving"),
        dir.write("state/progress.toml.new-notes", "mine"),
        dir.write("state/other.toml.new-" + std::to_string(ended), "another file's")};
    ASSERT_EQ(run("  "), 0) << err.str();
    EXPECT_FALSE(std::filesystem::exists(stale));
    for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

TEST_F(Resume, ADamagedFileStopsTheRunUntilFreshPutsItAside) {
    dir.write("state/progress.toml", "garbage = [");
    EXPECT_EQ(run("  "), 1);
    EXPECT_NE(err.str().find("is damaged"), std::string::npos) << err.str();
    ASSERT_EQ(run("  ", true), 0) << err.str();
    EXPECT_EQ(read_file(dir.path() / "state" / "progress.toml.damaged-1"), "garbage = [");
    EXPECT_TRUE(driver::load_progress(dir.path() / "state" / "progress.toml", script)->finished);
}

}  // namespace
