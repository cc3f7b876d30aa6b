// Label tables: the reader's lines and messages, each table read once however many steps use
// it, and record ranges as long as the course state counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "driver/course_script.h"
#include "frame/labels.h"
#include "platform/pc/errors.h"
#include "tests/support/lesson_fixture.h"

namespace {

std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const pc::CourseDataError& error) {
        return error.what();
    }
    return "no error";
}

TEST(LabelTable, ReadsNameFirstLastLines) {
    const frame::LabelTable labels =
        frame::parse_labels("intro 1 3\n\nclose   4 70000 words after\r\nlast 5 +6", "U.LBL");
    ASSERT_EQ(labels.size(), 3u);
    ASSERT_TRUE(labels.find("intro") && labels.find("close") && labels.find("last"));
    EXPECT_EQ(labels.find("intro")->first, 1);
    EXPECT_EQ(labels.find("intro")->last, 3);
    EXPECT_EQ(labels.find("close")->first, 4);
    EXPECT_EQ(labels.find("close")->last, 70000);
    EXPECT_EQ(labels.find("last")->last, 6);
    EXPECT_EQ(labels.find("intr"), nullptr);
    EXPECT_EQ(labels.find("intro 1"), nullptr);
}

// Many labels, some given twice (the last range holds), each found again by its name alone,
// also after the table has been moved (its names point into its own bytes).
TEST(LabelTable, FindsEveryOneOfManyLabels) {
    std::string text;
    for (int k = 0; k < 5000; ++k)
        text += "part" + std::to_string(k) + " " + std::to_string(k + 1) + " " +
                std::to_string(k + 2) + "\n";
    text += "part7 70 71\nx 1 1\n";
    frame::LabelTable parsed = frame::parse_labels(text, "U.LBL");
    const frame::LabelTable labels = std::move(parsed);
    EXPECT_EQ(labels.size(), 5001u);
    for (int k = 0; k < 5000; ++k) {
        const frame::LabelRange* range = labels.find("part" + std::to_string(k));
        ASSERT_NE(range, nullptr) << k;
        EXPECT_EQ(range->first, k == 7 ? 70 : k + 1) << k;
    }
    EXPECT_EQ(labels.find("part5000"), nullptr);
    EXPECT_EQ(labels.find("part"), nullptr);
    const auto names = labels.names();
    ASSERT_EQ(names.size(), 5001u);
    EXPECT_EQ(names.front(), "part0");
    EXPECT_EQ(names.back(), "x");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

struct BadLine {
    const char* name;
    const char* text;
    const char* message;
};

class LabelTableErrors : public testing::TestWithParam<BadLine> {};

TEST_P(LabelTableErrors, NameTheTableAndLine) {
    EXPECT_EQ(error_of([] { frame::parse_labels(GetParam().text, "U.LBL"); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelTableErrors,
    testing::Values(
        BadLine{"NoNumbers", "a 1 2\nname\n", "U.LBL, line 2: expected \"NAME FIRST LAST\""},
        BadLine{"OneNumber", "name 1\n", "U.LBL, line 1: expected \"NAME FIRST LAST\""},
        BadLine{"NotANumber", "\n\nname x 2\n", "U.LBL, line 3: expected \"NAME FIRST LAST\""},
        BadLine{"NumberWithTail", "name 1 2x\n", "U.LBL, line 1: expected \"NAME FIRST LAST\""},
        BadLine{"TooLarge", "name 1 99999999999\n", "U.LBL, line 1: expected \"NAME FIRST LAST\""},
        BadLine{"OnlyBlanks", "  \n", "U.LBL, line 1: expected \"NAME FIRST LAST\""}),
    [](const testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

struct LabelTablesTest : testing::Test {
    test_support::TempDir dir;
    pc::Disk disk;
    LabelTablesTest() { disk.set_default_directory(dir.path()); }
};

TEST_F(LabelTablesTest, ReadEachTableOnce) {
    dir.write("UNIT1.LBL", "intro 1 3\nclose 4 9\n");
    dir.write("unit2.lbl", "intro 20 30\n");
    frame::LabelTables tables(disk);
    EXPECT_EQ(tables.find("UNIT1.DAT", "intro").last, 3);
    // Changed after the first look-up: the table read then still answers, in any letter case.
    dir.write("UNIT1.LBL", "intro 5 6\nclose 7 8\n");
    EXPECT_EQ(tables.find("UNIT1.DAT", "close").first, 4);
    EXPECT_EQ(tables.find("unit1.dat", "intro").first, 1);
    // Another file's table is its own.
    EXPECT_EQ(tables.find("unit2.dat", "intro").first, 20);
    // A fresh set of tables (another run) reads the table as it is now.
    EXPECT_EQ(frame::LabelTables(disk).find("UNIT1.DAT", "intro").first, 5);
}

TEST_F(LabelTablesTest, SayWhatIsMissing) {
    dir.write("UNIT1.LBL", "intro 1 3\nclosing 4 6\nmenu 7 9\n");
    dir.write("BAD.LBL", "intro 1\n");
    frame::LabelTables tables(disk);
    EXPECT_EQ(error_of([&] { tables.find("UNIT1.DAT", "summary"); }),
              "UNIT1.DAT has no label \"summary\"; its labels are closing, intro and menu");
    EXPECT_EQ(error_of([&] { tables.find("UNIT1.DAT", "Intor"); }),
              "UNIT1.DAT has no label \"Intor\"; did you mean \"intro\"? Its labels are "
              "closing, intro and menu");
    EXPECT_EQ(error_of([&] { tables.find("UNIT2.DAT", "intro"); }),
              "the label \"intro\" needs the label table UNIT2.LBL beside UNIT2.DAT (made by "
              "`course text pack`)");
    const std::string bad =
        (dir.path() / "BAD.LBL").string() + ", line 1: expected \"NAME FIRST LAST\"";
    EXPECT_EQ(error_of([&] { tables.find("BAD.DAT", "intro"); }), bad);
    EXPECT_EQ(error_of([&] { tables.find("BAD.DAT", "other"); }), bad);  // still unreadable
}

// A step's records reach as far as a course-state number counts records exactly; past that
// the message says the limit.
TEST(RecordRanges, ReachAsFarAsTheCourseStateCounts) {
    test_support::TempDir dir;
    std::filesystem::create_directories(dir.path() / "data");
    auto script = [&](const std::string& records) {
        return dir.write("course.toml",
                         "[course]\ndata = \"data\"\ntext = \"U.DAT\"\n[[step]]\n"
                         "program = \"text_page\"\nrecords = " +
                             records + "\n");
    };
    const driver::CourseScript far = driver::load_course_script(script("[70000, 16777216]"));
    ASSERT_EQ(far.steps.size(), 1u);
    EXPECT_EQ(far.steps[0].records, std::pair(70000, 16777216));
    EXPECT_NE(error_of([&] {
                  driver::load_course_script(script("[1, 16777217]"));
              }).find("`records` must hold two record numbers from 1 to 16777216"),
              std::string::npos);
    EXPECT_NE(
        error_of([&] { driver::load_course_script(script("[0, 2]")); }).find("from 1 to 16777216"),
        std::string::npos);
}

}  // namespace
