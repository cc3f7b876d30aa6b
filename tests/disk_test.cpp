// Course files by DOS names: letter case, drive letters, backslashes, refusing names that leave
// the course directories, and record files.
#include "platform/pc/disk.h"

#include <gtest/gtest.h>

#include "platform/pc/errors.h"
#include "tests/support/lesson_fixture.h"

namespace {

using test_support::TempDir;

struct DiskFixture : ::testing::Test {
    TempDir dir;
    pc::Disk disk;
    void SetUp() override {
        dir.write("data/Engi.SCR", "picture");
        dir.write("data/unit1/HELP.DAT", "help");
        dir.write("program/char64.fnt", "font");
        dir.write("secret.txt", "secret");
        disk.set_default_directory(dir.path() / "data");
        disk.map_drive('B', dir.path() / "data");
        disk.map_drive('a', dir.path() / "program");
    }
};

TEST_F(DiskFixture, FindsNamesWhateverTheirLetterCase) {
    for (const char* name : {"engi.SCR", "ENGI.scr", "B:\\ENGI.SCR", "B:\\UNIT1\\help.dat",
                             "b:unit1/Help.Dat", "A:CHAR64.FNT", "unit1\\HELP.DAT"}) {
        EXPECT_TRUE(disk.find(name).has_value()) << name;
    }
    EXPECT_EQ(disk.read_all("A:CHAR64.FNT").size(), 4u);
}

TEST_F(DiskFixture, MissingFileNamesTheFileAndWhereItLooked) {
    EXPECT_FALSE(disk.find("nothere.dat"));
    try {
        disk.resolve("B:\\UNIT1\\NOTHERE.DAT");
        FAIL();
    } catch (const pc::CourseDataError& error) {
        EXPECT_NE(std::string(error.what()).find("B:\\UNIT1\\NOTHERE.DAT"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("data"), std::string::npos) << error.what();
    }
}

TEST_F(DiskFixture, RefusesNamesThatLeaveTheCourseDirectories) {
    for (const char* name :
         {"..\\secret.txt", "B:\\..\\secret.txt", "unit1/../../secret.txt", "C:\\secret.txt"}) {
        EXPECT_THROW(disk.find(name), pc::CourseDataError) << name;
    }
}

TEST(RecordFile, ReadsRecordsAndRefusesThosePastTheEnd) {
    pc::RecordFile file("UNIT.DAT", test_support::records({"first", "second"}));
    EXPECT_EQ(file.record(2).substr(0, 6), "second");
    EXPECT_EQ(file.record(2).size(), 40u);
    for (int n : {0, 3}) {
        try {
            file.record(n);
            FAIL() << n;
        } catch (const pc::CourseDataError& error) {
            EXPECT_NE(std::string(error.what()).find("UNIT.DAT"), std::string::npos);
        }
    }
    auto bytes = test_support::records({"a"});
    bytes.resize(60);
    pc::RecordFile partial("PART.DAT", bytes);
    EXPECT_EQ(partial.record_count(), 1);
    EXPECT_THROW(partial.record(2), pc::CourseDataError);
}

}  // namespace
