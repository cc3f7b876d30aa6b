// Course files by DOS names: letter case, drive letters, backslashes, refusing names that leave
// the course directories (symbolic links included) or hold a NUL, names shown in messages,
// and record files.
#include "platform/pc/disk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "driver/authoring.h"
#include "frame/pictures.h"
#include "platform/pc/drawing_string.h"
#include "platform/pc/errors.h"
#include "platform/pc/shown_text.h"
#include "tests/support/lesson_fixture.h"

namespace {

using test_support::TempDir;

// Every test gets a fresh tree and its own Disk. Names without a drive and names on B: both lead
// to data/, and A: leads to program/. secret.txt lies beside those two directories, so it exists
// but no mapped directory holds it, and C: is never mapped.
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
        // Mapped by a small letter while the tests ask for A: in capitals, so the drive letter's
        // case is covered as well.
        disk.map_drive('a', dir.path() / "program");
    }
};

TEST_F(DiskFixture, FindsNamesWhateverTheirLetterCase) {
    // The names without a drive go through the default directory, the others through a mapped
    // drive. Between them they mix letter case, both kinds of slash, and files at the top and one
    // directory down.
    for (const char* name : {"engi.SCR", "ENGI.scr", "B:\\ENGI.SCR", "B:\\UNIT1\\help.dat",
                             "b:unit1/Help.Dat", "A:CHAR64.FNT", "unit1\\HELP.DAT"}) {
        EXPECT_TRUE(disk.find(name).has_value()) << name;
    }
    // The four bytes are the word "font" that SetUp wrote, so A: led to program/ and the whole
    // file was read.
    EXPECT_EQ(disk.read_all("A:CHAR64.FNT").size(), 4u);
}

TEST_F(DiskFixture, MissingFileNamesTheFileAndWhereItLooked) {
    // A name that is merely missing gives an empty result from find, while resolve throws for it.
    EXPECT_FALSE(disk.find("nothere.dat"));
    try {
        disk.resolve("B:\\UNIT1\\NOTHERE.DAT");
        FAIL();
    } catch (const pc::CourseDataError& error) {
        EXPECT_NE(std::string(error.what()).find("B:\\UNIT1\\NOTHERE.DAT"), std::string::npos)
            << error.what();
        // The name asked for holds no "data" in small letters, so the match must come from another
        // part of the message, the directory searched.
        EXPECT_NE(std::string(error.what()).find("data"), std::string::npos) << error.what();
    }
}

TEST_F(DiskFixture, RefusesNamesThatLeaveTheCourseDirectories) {
    // The first three names point at a file that does exist: "unit1/../../secret.txt" goes one
    // directory down and two up, ending beside data/. They must therefore throw, not come back
    // empty as a missing file does. The last uses a drive that nothing is mapped to.
    for (const char* name :
         {"..\\secret.txt", "B:\\..\\secret.txt", "unit1/../../secret.txt", "C:\\secret.txt"}) {
        EXPECT_THROW(disk.find(name), pc::CourseDataError) << name;
    }
}

// A course whose data directory is itself a link to a directory elsewhere (the trainer's
// choice), holding links that lead outside it and links that stay inside.
struct LinkedCourse : ::testing::Test {
    TempDir dir;
    std::filesystem::path data;
    void SetUp() override {
        namespace fs = std::filesystem;
        dir.write("outside/SECRET.SCR", picture_bytes(3));
        dir.write("outside/BUYER.SCR", picture_bytes(3));
        dir.write("store/PICS/INSIDE.SCR", picture_bytes(1));
        dir.write("store/UNIT.DAT", test_support::records({"first"}));
        fs::create_directories(dir.path() / "course");
        // A relative link target is read from the directory holding the link, so "../store" in
        // course/ means the store directory beside it.
        fs::create_directory_symlink("../store", dir.path() / "course/data");
        data = dir.path() / "course/data";
        // The path goes through the data link, so this link really lies in store/, and its
        // "../outside" is read from there. The same holds for the relative links below.
        fs::create_symlink("../outside/SECRET.SCR", data / "BUYER.SCR");
        fs::create_directory_symlink("../outside", data / "SUB");
        fs::create_symlink(dir.path() / "outside/SECRET.SCR", data / "ABSOLUTE.SCR");
        // Nothing exists at this target. The link must still be refused for leading outside, not
        // reported as a missing file.
        fs::create_symlink("../outside/GONE.SCR", data / "GONE.SCR");
        fs::create_symlink("PICS/INSIDE.SCR", data / "NEAR.SCR");
        fs::create_directory_symlink("PICS", data / "ALIAS");
    }
    // A memory-image file whose data are `n` bytes.
    static std::vector<std::uint8_t> picture_bytes(std::uint8_t n) {
        // Seven header bytes come first, with the data length in the sixth, then n bytes of 0x55.
        // With n = 1 the file is 8 bytes long, the size the reading test expects.
        std::vector<std::uint8_t> file = {0xFD, 0, 0, 0, 0, n, 0};
        file.resize(7 + n, 0x55);
        return file;
    }
};

TEST_F(LinkedCourse, LinksLeavingTheCourseAreRefusedAndThoseInsideFollowed) {
    pc::Disk disk;
    disk.set_default_directory(data);
    disk.map_drive('B', data);
    // The second name passes through a linked directory to an ordinary file, so a link anywhere
    // along the path counts, not just one at its end.
    for (const char* name : {"BUYER.SCR", "b:\\sub\\buyer.scr", "ABSOLUTE.SCR", "GONE.SCR"}) {
        try {
            disk.read_all(name);
            ADD_FAILURE() << name << " was read";
        } catch (const pc::CourseDataError& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr("outside the course's directories"))
                << name;
        }
        EXPECT_THROW(disk.find(name), pc::CourseDataError) << name;
    }
    // Both names reach the same 8-byte picture, one by a link to the file and one by a link to its
    // directory. UNIT.DAT is a single 40-byte record, reached only through the data link itself.
    EXPECT_EQ(disk.read_all("near.scr").size(), 8u);
    EXPECT_EQ(disk.read_all("B:\\ALIAS\\INSIDE.SCR").size(), 8u);
    EXPECT_EQ(disk.read_all("UNIT.DAT").size(), 40u);
}

TEST_F(LinkedCourse, CourseCheckRefusesTheLinksThatLeave) {
    struct Case {
        const char* picture;
        int status;
        const char* report;
    };
    // The doubled backslashes leave two in the TOML text, and a quoted TOML string reads those as
    // one, giving SUB\BUYER.SCR.
    for (const Case& c :
         {Case{"BUYER.SCR", 1, "the symbolic link"},
          Case{"SUB\\\\BUYER.SCR", 1, "the symbolic link"}, Case{"NEAR.SCR", 0, "is ready"},
          Case{"ALIAS\\\\INSIDE.SCR", 0, "is ready"}}) {
        const auto script = dir.write(
            "course/course.toml", std::string("[course]\ndata = \"data\"\ntext = \"UNIT.DAT\"\n") +
                                      "[state]\nframe_picture = \"" + c.picture + "\"\n" +
                                      "[[step]]\nprogram = \"pronoun_setup\"\n");
        std::ostringstream out, err;
        // The report is looked for in both streams together, so the test does not fix which one
        // carries it.
        EXPECT_EQ(driver::check_course(script, out, err), c.status) << c.picture << out.str();
        EXPECT_THAT(out.str() + err.str(), testing::HasSubstr(c.report)) << c.picture;
    }
}

// Course data in messages: code page 437 shown as UTF-8, control codes written out, a NUL
// never cutting the message short; a name holding a NUL is refused, never opened without it.
TEST_F(DiskFixture, MessagesShowCourseDataReadably) {
    struct Case {
        std::string what;
        std::function<void()> fails;
        std::string message;  // a part of it
    };
    using namespace std::string_literals;
    // The s suffix makes a std::string that keeps its NUL, where a plain literal would end there.
    // Bytes 0x82 and 0x9B are é and ¢ in code page 437.
    const std::vector<Case> cases = {
        {"trailing NUL", [&] { disk.read_all("ENGI.SCR\0"s); },
         "the file name \"ENGI.SCR<code 0>\" holds a NUL character"},
        {"NUL inside", [&] { disk.find("B:\\UNIT1\0\\HELP.DAT"s); },
         "\"B:\\UNIT1<code 0>\\HELP.DAT\" holds a NUL character"},
        {"code page 437", [&] { disk.resolve("\x82\x9b.SCR"); },
         "course file \"\u00e9\u00a2.SCR\" not found"},
        {"escape", [&] { disk.resolve("A\x1b[31m.SCR"); }, "\"A<code 27>[31m.SCR\""},
        {"unmapped drive", [&] { disk.find("Z:\x07X"); }, "\"Z:<code 7>X\" uses drive Z:"},
        {"leaving", [&] { disk.find("..\\\x7f"); }, "\"..\\<code 127>\" leaves"},
        {"record file", [] { pc::RecordFile("\x9b\x01.DAT", {}).record(1); },
         "course text file \u00a2<code 1>.DAT: record 1 is past the end"},
        {"picture file",
         [] { frame::memory_image_data(std::vector<std::uint8_t>{1}, "P\x1b.SCR"); },
         "the file P<code 27>.SCR is not a memory-image file"},
        {"drawing string",
         [] {
             pc::GraphicsScreen screen;
             // U4 is read as a whole command, so the escape code is the third character, counting
             // from 1.
             pc::draw_string(screen, "U4\x1b", {});
         },
         "the drawing string \"U4<code 27>\" has \"<code 27>\" at position 3"},
    };
    for (const Case& c : cases) {
        try {
            c.fails();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const pc::CourseDataError& error) {
            // what() is read as a C string, so a raw NUL in the message would hide the expected
            // text after it.
            EXPECT_THAT(error.what(), testing::HasSubstr(c.message)) << c.what;
            // No control code may remain in the message. The cast keeps the UTF-8 bytes from 128
            // up from counting as negative and so as below 32.
            for (const char* p = error.what(); *p != 0; ++p)
                EXPECT_FALSE(static_cast<unsigned char>(*p) < 32 || *p == 127) << c.what;
        }
    }
}

TEST(ShownText, HostTextHasControlsAndStrayBytesWrittenOut) {
    // A control character is written as its code: C2 9B is valid UTF-8 for character 155. Bytes
    // that form no character are written one by one, as with E2 82, which lacks its third byte.
    EXPECT_EQ(pc::shown_utf8("a\x1b\x7f\xc2\x9b\xff\xe2\x82 \u00e9\u263a"),
              "a<code 27><code 127><code 155><byte 255><byte 226><byte 130> \u00e9\u263a");
    EXPECT_EQ(pc::shown_utf8("\xc0\xaf\xed\xa0\x80"),  // an overlong "/" and a surrogate
              "<byte 192><byte 175><byte 237><byte 160><byte 128>");
}

TEST_F(DiskFixture, NamesMatchHostFilesInTheirUnicodeCharacters) {
    dir.write("data/\u00c9T\u00c9.SCR", "picture");  // ÉTÉ.SCR, as a host keeps it in UTF-8
    // Byte 0x90 is É in code page 437, so the name has to be turned into Unicode before it can
    // match. Only the t and the extension differ in case.
    EXPECT_TRUE(disk.find("\x90t\x90.scr").has_value());
}

TEST(RecordFile, ReadsRecordsAndRefusesThosePastTheEnd) {
    pc::RecordFile file("UNIT.DAT", test_support::records({"first", "second"}));
    EXPECT_EQ(file.record(2).substr(0, 6), "second");
    EXPECT_EQ(file.record(2).size(), 40u);
    // Records count from 1, so with two of them 0 and 3 are the nearest numbers out of range on
    // either side.
    for (int n : {0, 3}) {
        try {
            file.record(n);
            FAIL() << n;
        } catch (const pc::CourseDataError& error) {
            EXPECT_NE(std::string(error.what()).find("UNIT.DAT"), std::string::npos);
        }
    }
    auto bytes = test_support::records({"a"});
    // 60 bytes make one whole record and half of another. The half is not counted, and asking for
    // it fails although 20 of its bytes are there.
    bytes.resize(60);
    pc::RecordFile partial("PART.DAT", bytes);
    EXPECT_EQ(partial.record_count(), 1);
    EXPECT_THROW(partial.record(2), pc::CourseDataError);
}

}  // namespace
