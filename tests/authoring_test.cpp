// Course text sources, text-art pictures, labels in course scripts, `course check`, and the
// files the commands write.
#include "driver/authoring.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>

#include "driver/session.h"
#include "platform/pc/errors.h"
#include "tests/support/case_names.h"
#include "tests/support/lesson_fixture.h"
#include "tools/course_data/picture_art.h"
#include "tools/course_data/text_source.h"

namespace {

using course_data::pack_text;

// Cuts out record `n`, counted from 1, as 40 bytes: `n` = 2 gives bytes 40 to 79. The iterators
// are not range-checked, so the caller has to assert the size of `bytes` first.
std::string record(const std::vector<std::uint8_t>& bytes, int n) {
    return std::string(bytes.begin() + (n - 1) * 40, bytes.begin() + n * 40);
}

// The seven source lines give four records: the comment and the two `@label` lines add none, while
// the empty line becomes record 2 and the ">" line record 3.
TEST(TextSource, PacksRecordsWithCodePage437EscapesAndLabels) {
    const auto packed = pack_text(
        "# a comment\n"
        "@label intro\n"
        "Ask σopen questions\n"
        "\n"
        ">\n"
        "@label close\n"
        "\\#1 \\x01\\\\ █\n",
        "unit1.txt");
    ASSERT_EQ(packed.bytes.size(), 4u * 40);
    // "Ask σopen questions" is 19 characters, so 21 spaces fill the record to 40 bytes; σ takes
    // two bytes in UTF-8 but one, E5, in code page 437.
    EXPECT_EQ(record(packed.bytes, 1), "Ask \xe5open questions" + std::string(21, ' '));
    EXPECT_EQ(record(packed.bytes, 2), std::string(40, ' '));
    // The backslash before "#" keeps the line from being read as a comment. After the escapes are
    // resolved the text is seven bytes long: "#", "1", a space, 01, one backslash, a space and DB
    // for the block.
    EXPECT_EQ(record(packed.bytes, 4).substr(0, 7), "#1 \x01\\ \xdb");
    // A label covers the records up to the next label or the end of the source, so "intro" runs
    // from 1 to 3 and takes in both the empty line and the ">".
    EXPECT_EQ(packed.labels.at("intro").first, 1);
    EXPECT_EQ(packed.labels.at("intro").last, 3);
    EXPECT_EQ(packed.labels.at("close").first, 4);
    EXPECT_EQ(packed.labels.at("close").last, 4);
    // And back: the source gives the same records.
    EXPECT_EQ(pack_text(course_data::unpack_text(packed.bytes), "again").bytes, packed.bytes);
}

// `message` is a part of the expected error text, not the whole of it, so a case can leave out the
// file name; it also supplies the name of the test case.
struct BadSource {
    const char* source;
    const char* message;
};

class TextSourceErrors : public ::testing::TestWithParam<BadSource> {};

TEST_P(TextSourceErrors, NameTheFileAndLine) {
    // FAIL leaves the test when nothing is thrown. An exception of another type is not caught
    // here, and GoogleTest reports it as a failure.
    try {
        pack_text(GetParam().source, "unit1.txt");
        FAIL() << "no error";
    } catch (const pc::CourseDataError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

// The first case is one character over the 40 of a record. In the second, the snowman is the sixth
// character and has no code in code page 437. The label "empty" fails because the source ends
// before a record follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextSourceErrors,
    ::testing::Values(BadSource{"ok\n12345678901234567890123456789012345678901\n",
                                "unit1.txt, line 2: the record has 41"},
                      BadSource{"snow ☃\n", "line 1: character 6"},
                      BadSource{"bad \\q\n", "line 1: unknown escape"},
                      BadSource{"@label a\nx\n@label a\ny\n",
                                "line 3: the label \"a\" is given twice"},
                      BadSource{"@label empty\n", "the label \"empty\" names no records"},
                      BadSource{"@lable x\n", "line 1: unknown directive"}),
    test_support::CaseNameBy(&BadSource::message));

TEST(PictureArt, MakesTheMemoryImageLayout) {
    // 5 pixels wide: width in bits 10, two bytes per row, the second using its top two bits.
    const auto image = course_data::parse_art("12300\n...3.\n", "art.txt");
    // The length in the header counts the 4 bytes of width and height plus the rows: 10 bits round
    // up to 2 bytes, two rows make 4, so 8 in all.
    const auto file = course_data::picture_file(image);
    const std::vector<std::uint8_t> expected{
        0xFD, 0x00, 0xB8, 0x00, 0x00, 8, 0,  // header, 8 data bytes
        10,   0,    2,    0,                 // width in bits, height
        0x6C, 0x00, 0x03, 0x00};             // 01 10 11 00 | 00 ; 00 00 00 11 | 00
    EXPECT_EQ(file, expected);
    const auto back = course_data::read_picture_file(file, "x.scr");
    // Both "0" and "." are read as pixel value 0, but "." is what gets written, so the text that
    // comes back differs from the input while the pixels are the same.
    EXPECT_EQ(course_data::format_art(back), "123..\n...3.\n");
}

TEST(PictureArt, RefusesRaggedRowsUnknownPixelsAndShortFiles) {
    EXPECT_THROW(course_data::parse_art("123\n12\n", "a"), pc::CourseDataError);
    EXPECT_THROW(course_data::parse_art("12x\n", "a"), pc::CourseDataError);
    // Four pixels fill exactly one byte per row, so no padding is involved: the header announces 6
    // data bytes, and dropping the last leaves 5.
    auto file = course_data::picture_file(course_data::parse_art("1111\n2222\n", "a"));
    file.pop_back();
    EXPECT_THROW(course_data::read_picture_file(file, "cut.scr"), pc::CourseDataError);
}

// GoogleTest makes a new fixture for each test, so directories and streams are not shared between
// tests. Within a test, `out` and `err` collect the text of successive commands.
struct Authoring : ::testing::Test {
    test_support::TempDir dir;
    std::ostringstream out, err;

    // Writes a small course and returns its script. The text packs into five records, "first"
    // being 1 to 2 and "second" 3 to 5, which the tests below count on. `steps` is appended after
    // the `[course]` table, so it has to open its own tables. The script spells the file name in
    // lower case although it is written in upper case.
    std::filesystem::path course(const std::string& steps) {
        std::filesystem::create_directories(dir.path() / "data");
        dir.write("text/unit1.txt", "@label first\none\n>\n@label second\ntwo\nmore\n>\n");
        EXPECT_EQ(driver::text_pack(dir.path() / "text/unit1.txt", dir.path() / "data/UNIT1.DAT",
                                    out, err),
                  0)
            << err.str();
        return dir.write("course.toml",
                         "[course]\ndata = \"data\"\ntext = \"unit1.dat\"\n" + steps);
    }

    // A headless run of the course with these steps, its progress in the directory and its
    // course state written to `state_out`.
    driver::RunOptions run_of(const std::string& steps, const std::filesystem::path& state_out) {
        driver::RunOptions options;
        options.script = course(steps);
        options.frontend = "headless";
        // Kept in the test's own directory, so that a test can also tell from its absence that the
        // course did not run.
        options.progress = dir.path() / "progress.toml";
        options.state_out = state_out;
        return options;
    }
};

// No key script is set, so the step has to finish without key input.
TEST_F(Authoring, LabelsGiveAStepItsRecords) {
    const driver::RunOptions options = run_of(
        "[[step]]\nprogram = \"pronoun_setup\"\nlabel = \"second\"\n", dir.path() / "state.json");
    ASSERT_EQ(driver::run_course(options, out, err), 0) << err.str();
    const std::string json = test_support::read_file(dir.path() / "state.json");
    // The comma is part of the search text, so that 3 does not also match a longer number such as
    // 30.
    EXPECT_NE(json.find("\"text_first_record\": 3,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"text_last_record\": 5,"), std::string::npos) << json;
}

TEST_F(Authoring, CheckListsEveryProblemWithItsStep) {
    // Five steps with one fault each: a check that stopped at the first problem would miss the
    // later ones and the final count. Step 3 asks for record 9 of a file that has 5.
    const auto script = course(
        "[[step]]\nprogram = \"pronoun_setup\"\nlabel = \"nothere\"\n"
        "[[step]]\nprogram = \"no_such_program\"\n"
        "[[step]]\nprogram = \"pronoun_setup\"\nrecords = [1, 9]\n"
        "[[step]]\nprogram = \"pronoun_setup\"\ntext = \"missing.dat\"\n"
        "[[step]]\nprogram = \"pronoun_setup\"\nstate = { frame_picture = \"nopic.scr\" }\n");
    EXPECT_EQ(driver::check_course(script, out, err), 1) << err.str();
    // The problems are expected on `out`; `err` serves just to explain an unexpected status.
    const std::string report = out.str();
    for (const char* expected : {"(step 1, pronoun_setup): unit1.dat has no label \"nothere\"",
                                 "(step 2, no_such_program): there is no program",
                                 "(step 3, pronoun_setup): the records 1-9 reach past the end of "
                                 "unit1.dat, which has 5 records",
                                 "(step 4, pronoun_setup): course file \"missing.dat\" not found",
                                 "\"nopic.scr\" not found", "5 problems"}) {
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    }
}

TEST_F(Authoring, CheckPassesAGoodCourse) {
    const auto script = course("[[step]]\nprogram = \"pronoun_setup\"\nlabel = \"first\"\n");
    EXPECT_EQ(driver::check_course(script, out, err), 0) << out.str() << err.str();
    EXPECT_NE(out.str().find("is ready: 1 steps checked"), std::string::npos);
}

// Runs `action` with the size of any file written limited to `bytes` (a full disk, in effect).
void with_file_size_limit(rlim_t bytes, const std::function<void()>& action) {
    // An ASSERT in this helper leaves the helper, not the calling test, so the caller has to
    // notice by itself that `action` did not run.
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write fails with EFBIG instead, which the code under test can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Copying the old limits keeps the hard limit as it is; an unprivileged process could not
    // raise it again afterwards.
    rlimit small = old_limit;
    small.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so `action` should do little more than the write
    // being tested, and it has to return normally for the old limit and handler to come back.
    action();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
}

// A course file that cannot be written whole (here: a file size limit) leaves the file that
// was there as it was, says why, and leaves no temporary file behind.
TEST_F(Authoring, AFileThatCannotBeWrittenWholeKeepsTheOldOne) {
    course("");
    const auto packed = dir.path() / "data/UNIT1.DAT";
    const std::string old_records = test_support::read_file(packed);
    std::string big;
    // 200 records of 40 bytes make 8000 bytes, well past the limit of 1000. The source itself is
    // also larger than 1000 bytes, so it is written before the limit is set.
    for (int i = 0; i < 200; ++i) big += "line " + std::to_string(i) + "\n";
    dir.write("text/big.txt", big);
    // Starts as success, so that the check for 1 below fails if the command was not run.
    int status = 0;
    with_file_size_limit(
        1000, [&] { status = driver::text_pack(dir.path() / "text/big.txt", packed, out, err); });
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.str().find(std::strerror(EFBIG)), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("UNIT1.DAT"), std::string::npos) << err.str();
    EXPECT_EQ(test_support::read_file(packed), old_records);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "data"))
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos)
            << entry.path();
}

// Written through a symbolic link, the file it leads to gets the new bytes and keeps its
// permissions; the link stays a link.
TEST_F(Authoring, AFileIsWrittenThroughItsLinkWithItsPermissions) {
    course("");
    const auto real = dir.path() / "data/UNIT1.DAT";
    // A mode that a newly created file would not get under the common umask 022 (that gives 0644),
    // so a replaced file with default permissions would show.
    std::filesystem::permissions(real, std::filesystem::perms(0640));
    const auto link = dir.path() / "link.dat";
    std::filesystem::create_symlink(real, link);
    dir.write("text/other.txt", "other\n");
    ASSERT_EQ(driver::text_pack(dir.path() / "text/other.txt", link, out, err), 0) << err.str();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // Five bytes are compared because the record is padded to 40.
    EXPECT_EQ(test_support::read_file(real).substr(0, 5), "other");
    EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
}

// A course file made read-only stays as it was, though its directory may be written in (so
// that a rename could replace it). Root may write any file, so a root run tries as nobody.
TEST_F(Authoring, AReadOnlyFileIsNotReplaced) {
    course("");
    const auto packed = dir.path() / "data/UNIT1.DAT";
    const std::string old_records = test_support::read_file(packed);
    dir.write("text/other.txt", "other\n");
    std::filesystem::permissions(packed, std::filesystem::perms(0444));
    const bool root = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    // The directory has to belong to the user that makes the attempt; otherwise the write could
    // fail because of the directory and say nothing about the file's own mode. `lchown` changes a
    // link itself rather than what it leads to.
    if (root) {
        ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    // Giving up root cannot be undone, so it happens in a child process, and the parent keeps its
    // rights for the checks that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since after `setuid` the process may no longer change it. Exit
        // status 2 makes the parent's check fail if either call is refused.
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
        std::ostringstream said, errors;
        const int status = driver::text_pack(dir.path() / "text/other.txt", packed, said, errors);
        // A failure for some other reason must not pass, so the message has to hold the text for
        // EACCES. `_exit` then ends the child without running destructors or the rest of the test
        // program, which belong to the parent.
        const bool why = errors.str().find(std::strerror(EACCES)) != std::string::npos;
        ::_exit(status == 1 && why ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has meaning only if the child ended by itself and not by a signal, hence the
    // order of the two tests.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the read-only file was written over, or the message gave no reason";
    EXPECT_EQ(test_support::read_file(packed), old_records);
}

// A state file that cannot be written is said before the course starts, not at its end.
TEST_F(Authoring, AStateFileThatCannotBeWrittenStopsTheRunBeforeItStarts) {
    // The directory "missing" is not created, so opening the state file fails with ENOENT.
    const driver::RunOptions options =
        run_of("[[step]]\nprogram = \"pronoun_setup\"\nlabel = \"second\"\n",
               dir.path() / "missing" / "state.json");
    EXPECT_EQ(driver::run_course(options, out, err), 1);
    EXPECT_NE(err.str().find("cannot write " + options.state_out->string() + ": " +
                             std::strerror(ENOENT) + "; give another file with --state-out"),
              std::string::npos)
        << err.str();
    // The missing progress file is the evidence that the run stopped before its first step; the
    // status alone would not tell an early stop from a late one.
    EXPECT_FALSE(std::filesystem::exists(options.progress.value())) << "the course ran";
}

}  // namespace
