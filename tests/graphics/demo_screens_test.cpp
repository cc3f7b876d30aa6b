// The demo course's texts and pictures for the graphics lesson screens, run through the
// programs that show them: every picture fits its slot and every record shows whole on the
// row where it belongs (nothing runs off a row, scrolls or lies under a picture). With
// COURSE_PREVIEW_DIR set, the final screens are also written there as PNG files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "modules/agreement_screen/agreement_screen.h"
#include "modules/framed_text/framed_text.h"
#include "modules/picture_sequence/picture_sequence.h"
#include "modules/picture_show_cnk/picture_show_cnk.h"
#include "modules/picture_show_grp/picture_show_grp.h"
#include "modules/steps_diagram/steps_diagram.h"
#include "platform/frontends/headless/png.h"
#include "platform/pc/text_snapshot.h"
#include "tests/graphics/graphics_fixture.h"
#include "tools/course_data/picture_art.h"
#include "tools/course_data/text_source.h"

namespace {

using graphics_test::GraphicsFixture;

const std::filesystem::path demo_dir =
    std::filesystem::path(COURSE_SOURCE_DIR) / "courses" / "demo";

// Reads in binary mode so that the bytes stay as they are. A file that cannot be opened gives an
// empty string and no exception here, so callers pass the file name on to the parser as well.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

course_data::PixelImage demo_picture(const std::string& name) {
    const auto file = demo_dir / "pictures" / (name + ".txt");
    return course_data::parse_art(read_file(file), file.string());
}

// Used on expected and on shown text alike, since records are padded with blanks to 40 characters.
// A text of blanks only becomes empty.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// How a program shows characters `from` to `to` (from 1) of a record: codes above the marker
// threshold as blanks, and ">" and "*" as blanks where the program says so.
std::string shown(const std::string& record, int from, int to, int threshold, bool blank_end_mark,
                  bool blank_star = false) {
    std::string out;
    // Positions count from 1, so character i is record[i - 1]. The index is not checked: `to` must
    // not pass the record's 40 characters.
    for (int i = from; i <= to; ++i) {
        const char c = record[i - 1];
        // The cast is needed because a plain char may be signed, and a code such as 0xE5 would
        // then be negative and never exceed the threshold. With threshold 255 no character counts
        // as a marker.
        const bool marker = static_cast<unsigned char>(c) > threshold;
        out += marker || (blank_end_mark && c == '>') || (blank_star && c == '*') ? ' ' : c;
    }
    return rtrim(out);
}

// The machine gets the same packed bytes that all_records is cut from, so a test compares the
// screen with the very records the program read. A test picks a label with use, sets the arguments
// with start, queues the keys and then runs the program.
struct DemoFixture : GraphicsFixture {
    std::map<std::string, course_data::LabelRange> labels;
    std::vector<std::string> all_records;

    DemoFixture() {
        const auto source = demo_dir / "text" / "unit1.txt";
        const course_data::PackedText packed =
            course_data::pack_text(read_file(source), source.string());
        labels = packed.labels;
        // The packed text is a row of 40-byte records without separators. Its size must be a
        // multiple of 40, or the last step would read past the end.
        for (std::size_t at = 0; at < packed.bytes.size(); at += 40)
            all_records.emplace_back(packed.bytes.begin() + at, packed.bytes.begin() + at + 40);
        machine.files.open(frame::kCourseTextFile, pc::RecordFile("UNIT1.DAT", packed.bytes));
        for (const char* name :
             {"ALPO", "trck", "engi", "engc", "cbpt", "cab1", "CNKO", "CNK1", "Cnb2", "CNb3",
              "csit", "GRP3", "GRP4", "odis", "bj1", "tcus", "otak"})
            disk_dir.write(std::string("PICS/") + name + ".SCR",
                           course_data::picture_file(demo_picture(name)));
        // The emblem is handed over in the state as an image block, not as a file on the disk like
        // the pictures above.
        state.frame_picture = course_data::image_block(demo_picture("EMBLEM"));
        machine.disk.map_drive('A', disk_dir.path() / "PROG");
        disk_dir.write("PROG/CHAR64.FNT", graphics_test::block_font());
        state.program_drive = "A";
        state.colour_01 = 3;
        state.colour_02 = 2;
        state.colour_03 = 1;
        state.colour_16 = 1;
        state.colour_17 = 1;
        state.pause_message = "Press a key";
        state.key_message = "Press the space bar";
        state.return_program = "driver";
    }
    // Sets the text range to the label's records and returns them.
    std::vector<std::string> use(const std::string& label) {
        // A label's range counts from 1 and includes both ends. Records 3 to 5 become the
        // iterators begin + 2 and begin + 5, which is three records. An unknown label throws, so
        // that a renamed label is reported by name.
        const auto it = labels.find(label);
        if (it == labels.end())
            throw std::runtime_error("no label " + label + " in the demo course text");
        state.text_first_record = static_cast<float>(it->second.first);
        state.text_last_record = static_cast<float>(it->second.last);
        return {all_records.begin() + it->second.first - 1, all_records.begin() + it->second.last};
    }
    void start(const char* arg1, const char* arg2 = "", const char* arg3 = "",
               const char* arg4 = "") {
        // All four arguments are written each time, so that a second start in the same fixture
        // does not inherit an argument from the first.
        state.module_arg1 = arg1;
        state.module_arg2 = arg2;
        state.module_arg3 = arg3;
        state.module_arg4 = arg4;
        state.next_step = 2;
    }
    std::string text(int row, int column, int count) const {
        return rtrim(cells(row, column, count));
    }
    void preview(const std::string& name) const {
        // Without the environment variable this does nothing, so ordinary test runs write no
        // pictures.
        if (const char* dir = std::getenv("COURSE_PREVIEW_DIR"))
            frontends::save_display_png(machine.display,
                                        std::filesystem::path(dir) / (name + ".png"));
    }
};

TEST(DemoScreens, StaircaseTexts) {
    for (const char* step : {"1", "2", "3"}) {
        DemoFixture f;
        const auto records = f.use(std::string("steps_staircase_") + step);
        ASSERT_EQ(records.size(), 2u);
        f.start("A", step);
        f.keys(" ");
        f.run(modules::steps_diagram);
        // Row 2 has three blanks and then characters 3 to 39 of the first record, which fills the
        // 40 columns. Character 40 opens row 3, followed by the second record from its character
        // 3, so the text must be written to flow across the two rows.
        EXPECT_EQ(f.row(2), rtrim("   " + records[0].substr(2, 37))) << step;
        EXPECT_EQ(f.row(3), rtrim(records[0].substr(39, 1) + records[1].substr(2))) << step;
        EXPECT_EQ(f.text(10, 21, 13), "Ask a General");
        f.preview(std::string("steps_diagram_A") + step);
        if (std::string(step) == "3") {
            // Variants "B" and "C" run on the same machine after "A", so the preview below shows
            // the screen as the last of the three runs leaves it.
            f.start("B", step);
            f.keys(" ");
            f.run(modules::steps_diagram);
            f.start("C", step);
            f.keys(" ");
            f.run(modules::steps_diagram);
            f.preview("steps_diagram_C");
        }
    }
}

TEST(DemoScreens, PictureSequenceTexts) {
    for (const char* variant : {"1", "2"}) {
        DemoFixture f;
        const auto records = f.use(std::string("picture_sequence_") + variant);
        // The text starts in row 11, so 13 records end in row 23.
        ASSERT_LE(records.size(), 13u);
        f.start(variant);
        f.keys(" ");
        f.run(modules::picture_sequence);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const int row = 11 + static_cast<int>(i);
            EXPECT_EQ(f.text(row, 4, 37), shown(records[i], 1, 37, 128, true))
                << variant << " row " << row;
            // Characters 1 to 37 take columns 4 to 40. If one of the last three characters of the
            // record were not blank, it would run over into columns 1 to 3 of the next row, which
            // this check would find.
            EXPECT_EQ(f.text(row + 1, 1, 3), "") << variant << " row " << row + 1;
        }
        f.preview(std::string("picture_sequence_") + variant);
    }
}

TEST(DemoScreens, AgreementText) {
    DemoFixture f;
    const auto records = f.use("agreement");
    ASSERT_LE(records.size(), 8u);  // rows 24 and 25 stay free for the prompt
    f.start("1");
    f.keys(" ");
    f.run(modules::agreement_screen);
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(f.row(16 + static_cast<int>(i)), shown(records[i], 1, 40, 228, true)) << i;
    f.preview("agreement_screen");
}

TEST(DemoScreens, FramedTexts) {
    {
        DemoFixture f;
        const auto records = f.use("framed_style_1");
        // The second argument is the first text row, here 4, and the text stands in column 3.
        f.start("1", "4", "3");
        f.keys(" ");
        f.run(modules::framed_text);
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(f.text(4 + static_cast<int>(i), 3, 37),
                      shown(records[i], 1, 37, 228, false, true))
                << i;
        // With n records from row 4 the last one stands in row 3 + n, so at most 21 records fit
        // above row 25.
        EXPECT_LE(3 + records.size(), 24u);
        f.preview("framed_text_1");
    }
    {
        DemoFixture f;
        const auto first = f.use("framed_style_2");
        f.start("2", "3", "3", "NOPROMPT");
        f.keys(" ");
        f.run(modules::framed_text);
        EXPECT_EQ(f.state.next_step, 0);
        // use moves the text range in the state to the second label, so it has to come after the
        // first run and before the next one.
        const auto second = f.use("framed_plain");
        f.start("", "9", "3");
        // start sets next_step to 2, so the 0 that the first run handed back is put in again here.
        // The second text then joins the first on the same screen.
        f.state.next_step = 0;
        f.run(modules::framed_text);
        // The first text takes rows 3 to 2 + n. At most 6 records keep it above row 9, where the
        // second text begins.
        ASSERT_LE(3 + first.size(), 9u);
        // The first text is compared only now, after both runs, so this also shows that the second
        // run did not erase or overwrite it.
        for (std::size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(f.text(3 + static_cast<int>(i), 3, 37),
                      shown(first[i], 1, 37, 228, false, true))
                << i;
        for (std::size_t i = 0; i < second.size(); ++i)
            EXPECT_EQ(f.text(9 + static_cast<int>(i), 3, 37),
                      shown(second[i], 1, 37, 228, false, true))
                << i;
        f.preview("framed_text_2_and_plain");
    }
}

TEST(DemoScreens, PictureShowClosingText) {
    DemoFixture f;
    const auto records = f.use("picture_show_closing");
    ASSERT_LE(records.size(), 4u);  // a fifth record would reach row 24 and scroll the screen
    f.start("");
    f.keys("  ");
    f.run(modules::picture_show_cnk);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const int row = 20 + static_cast<int>(i);
        // Characters 2 to 36 fill columns 6 to 40. Characters 37 to 40 must be blank, or they
        // would appear in columns 1 to 4 of the next row, which the next check reads.
        EXPECT_EQ(f.text(row, 6, 35), shown(records[i], 2, 36, 255, false)) << i;
        EXPECT_EQ(f.text(row + 1, 1, 4), "") << i;
    }
    f.preview("picture_show_cnk");
}

TEST(DemoScreens, PictureShowTextBlocks) {
    DemoFixture f;
    const auto records = f.use("picture_show_blocks");
    std::vector<std::vector<std::string>> blocks(1);
    // A record that starts with ">" closes a block and is not part of one. The loop stops before
    // the last record, so the three blocks come from the two separators inside the range. Writing
    // i + 1 < size also keeps an empty list from wrapping round.
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        if (records[i][0] == '>')
            blocks.emplace_back();
        else
            blocks.back().push_back(records[i]);
    }
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_EQ(records.back()[0], '>');  // the last record of the range is never shown
    std::vector<std::string> second_block_rows;
    // The third block takes the place of the second from row 16 on, so the second can be read only
    // while the program waits for a key. The hook must be set before the run. Waits outside
    // graphics mode are ignored.
    f.machine.set_key_wait_hook([&](const pc::Machine& m) {
        if (!m.display.is_graphics()) return;
        // The four added blanks keep substr(4) valid for a row shorter than four characters. The
        // text is taken from column 5 on.
        for (int row = 16; row < 16 + static_cast<int>(blocks[1].size()); ++row)
            second_block_rows.push_back(rtrim((pc::screen_row(m.display, row) + "    ").substr(4)));
    });
    f.start("");
    f.keys("  ");
    f.run(modules::picture_show_grp);
    for (std::size_t i = 0; i < blocks[0].size(); ++i)
        EXPECT_EQ(f.text(1 + static_cast<int>(i), 9, 32), shown(blocks[0][i], 2, 33, 255, false))
            << i;
    // The sizes agree only if exactly one key wait came in graphics mode, since each further wait
    // would add the same number of rows again.
    ASSERT_EQ(second_block_rows.size(), blocks[1].size());
    for (std::size_t i = 0; i < blocks[1].size(); ++i)
        EXPECT_EQ(second_block_rows[i], shown(blocks[1][i], 2, 37, 255, false)) << i;
    for (std::size_t i = 0; i < blocks[2].size(); ++i)
        EXPECT_EQ(f.text(16 + static_cast<int>(i), 5, 36), shown(blocks[2][i], 2, 37, 255, false))
            << i;
    // Eight records from row 16 end in row 23, so neither block reaches the two lowest rows.
    EXPECT_LE(blocks[1].size(), 8u);
    EXPECT_LE(blocks[2].size(), 8u);
    f.preview("picture_show_grp");
}

}  // namespace
