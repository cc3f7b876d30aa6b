// The customer-agrees screen: the heading in the 64-column font, the panel lines, labels and
// pictures, the course text with its markers down to row 25, the text colour at the hand-back,
// and what is read when.
#include "modules/agreement_screen/agreement_screen.h"

#include <gtest/gtest.h>

#include "frame/small_font.h"
#include "platform/pc/errors.h"
#include "tests/graphics/graphics_fixture.h"

namespace {

using graphics_test::block_font;
using graphics_test::GraphicsFixture;
using graphics_test::image_block;
using graphics_test::solid;

// The colour in which block_font fills the glyph of a character. It depends on the code, so a
// wrong character mostly shows as a wrong colour: "x" is 120 and gives 1, "y" is 121 and gives 2.
// The blank is 32 and gives 3, so blanks in a text can be seen as well.
int glyph_colour(char c) { return static_cast<unsigned char>(c) % 3 + 1; }

// The constructor prepares a complete run with argument "1": font, four pictures, colours and one
// waiting key. A test then changes or removes just what it is about before it calls run. The
// values are chosen to differ from what the program must leave, such as the prompt position
// "0101".
struct AgreementFixture : GraphicsFixture {
    AgreementFixture() {
        machine.disk.map_drive('A', disk_dir.path() / "PROG");
        disk_dir.write("PROG/char64.fnt", block_font());
        state.program_drive = "A";
        picture("ODIS.SCR", solid(8, 8, '1'));
        picture("bj1.scr", solid(8, 8, '2'));
        picture("Tcus.scr", solid(8, 8, '3'));
        picture("otak.SCR", solid(8, 8, '1'));
        state.next_step = 1;
        state.prompt_position = "0101";
        state.return_program = "driver";
        state.colour_16 = 6;
        state.colour_01 = 3;
        state.handback_code = 3;
        state.module_arg1 = "1";
        machine.display.poke(0x4E, 1);  // the colour that the previous program left
        keys(" ");
    }
};

TEST(AgreementScreen, HeadingPanelsPicturesAndText) {
    AgreementFixture f;
    // The first marker is character 13 of its record and the last one is character 7 of the third,
    // which gives the columns checked below. The middle record has no marker, so its colour must
    // carry over from row 16.
    f.text({"Plain start \xE5marked", ">end marks show as blanks", "third \xE7still two"});

    EXPECT_EQ(f.run(modules::agreement_screen), "driver");

    const auto& g = f.machine.display.graphics();
    EXPECT_TRUE(f.machine.display.colour_signal());
    EXPECT_EQ(g.background(), 6);
    EXPECT_EQ(g.palette(), 0);
    // "  YOUR CUSTOMER AGREES ..." from column 18 of row 2: 26 glyphs, x 90 to 218.
    const std::string heading = "  YOUR CUSTOMER AGREES ...";
    for (int i = 0; i < static_cast<int>(heading.size()); ++i) {
        // Each glyph takes 5 pixels: the first starts at x 90 and the last at 5 * 43 = 215. The
        // heading has no descending characters, so all its blocks fill y 8 to 15 exactly.
        const int x = 5 * (18 + i);
        EXPECT_TRUE(f.area_is(x, 8, x + 3, 15, glyph_colour(heading[i]))) << i;
        EXPECT_TRUE(f.area_is(x + 4, 8, x + 4, 15, 0)) << i;
    }
    // The strips left, right, above and below the heading must be empty, or a glyph was drawn too
    // far out.
    EXPECT_TRUE(f.area_is(80, 8, 89, 15, 0));
    EXPECT_TRUE(f.area_is(219, 8, 319, 15, 0));
    EXPECT_TRUE(f.area_is(90, 7, 218, 7, 0));
    EXPECT_TRUE(f.area_is(90, 16, 218, 16, 0));
    // Panel lines in colour_01.
    EXPECT_TRUE(f.area_is(15, 24, 87, 24, 3));
    EXPECT_TRUE(f.area_is(15, 24, 15, 111, 3));
    // Each of the four panels is 72 pixels wide and starts 8 pixels lower than the one before, so
    // the tops run from y 24 down to y 48 and the corners lie at x 15, 87, 159, 231 and 303.
    EXPECT_TRUE(f.area_is(87, 32, 159, 32, 3));
    EXPECT_TRUE(f.area_is(159, 40, 231, 40, 3));
    EXPECT_TRUE(f.area_is(231, 48, 303, 48, 3));
    EXPECT_TRUE(f.area_is(303, 48, 303, 111, 3));
    EXPECT_TRUE(f.area_is(16, 111, 86, 112, 0));  // open at the bottom
    // Labels in the colour in force when the program started; pictures by exclusive-or.
    EXPECT_EQ(f.cells(5, 5, 5), "PHASE");
    EXPECT_EQ(f.cells(6, 6, 3), "ONE");
    EXPECT_EQ(f.cells(6, 14, 5), "PHASE");
    EXPECT_EQ(f.cells(7, 15, 3), "TWO");
    EXPECT_EQ(f.cells(7, 23, 5), "PHASE");
    EXPECT_EQ(f.cells(8, 23, 5), "THREE");
    EXPECT_EQ(f.cells(8, 32, 5), "PHASE");
    EXPECT_EQ(f.cell_colour(5, 5), 1);
    EXPECT_EQ(f.cell_colour(8, 32), 1);
    // The four pictures are solid 8 by 8 blocks in colours 1, 2, 3 and 1, so the colour tells
    // which file landed in which panel. On empty ground exclusive-or leaves these colours
    // unchanged.
    EXPECT_TRUE(f.area_is(25, 76, 32, 83, 1));
    EXPECT_TRUE(f.area_is(97, 76, 104, 83, 2));
    EXPECT_TRUE(f.area_is(165, 76, 172, 83, 3));
    EXPECT_TRUE(f.area_is(247, 64, 254, 71, 1));
    // Course text from row 16; both markers give colour 2, which lasts to the end of the text.
    EXPECT_EQ(f.row(16), "Plain start  marked");
    EXPECT_EQ(f.cell_colour(16, 1), 1);
    EXPECT_EQ(f.cell_colour(16, 13), 2);
    EXPECT_EQ(f.row(17), " end marks show as blanks");
    EXPECT_EQ(f.cell_colour(17, 2), 2);
    EXPECT_EQ(f.row(18), "third  still two");
    EXPECT_EQ(f.cell_colour(18, 7), 2);
    // The course text ended in colour 2 and the program started with 1, so the 3 must have been
    // set at the hand-back.
    EXPECT_EQ(f.text_colour(), 3);
    EXPECT_EQ(f.state.next_step, 3);
    EXPECT_EQ(f.state.prompt_position, "2539");
}

TEST(AgreementScreen, TenRecordsFillRows16To25) {
    AgreementFixture f;
    // Each record is one letter 39 times and its capital in column 40, for example "aaa...A". A
    // lost last character, a shift by a column or a swapped row would all change the comparison.
    std::vector<std::string> records;
    for (char c = 'a'; c < 'a' + 10; ++c)
        records.push_back(std::string(39, c) + static_cast<char>(c - 32));
    f.text(records);
    f.run(modules::agreement_screen);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(f.row(16 + i), records[i]) << i;
    // The tenth record fills row 25 up to column 40. A line feed after it would scroll the screen
    // and move this label from row 8.
    EXPECT_EQ(f.cells(8, 32, 5), "PHASE");  // nothing has scrolled
    EXPECT_TRUE(f.area_is(15, 24, 87, 24, 3));
}

TEST(AgreementScreen, DescendersSitOnePixelLower) {
    AgreementFixture f;
    // No program is run here, so the test has to switch to graphics itself before it draws.
    f.machine.display.set_mode(pc::ScreenMode::graphics, true);
    const frame::SmallFont font = frame::load_font(f.lesson);
    frame::draw_small_text(f.lesson, font, "xy.,", 0, 3);
    EXPECT_TRUE(f.area_is(0, 16, 3, 23, glyph_colour('x')));
    EXPECT_TRUE(f.area_is(5, 17, 8, 24, glyph_colour('y')));
    // The row above the "y" must be empty: the glyph is moved down, not made taller.
    EXPECT_EQ(f.pixel(5, 16), 0);
    EXPECT_TRUE(f.area_is(10, 16, 13, 23, glyph_colour('.')));
    EXPECT_TRUE(f.area_is(15, 17, 18, 24, glyph_colour(',')));
}

TEST(AgreementScreen, AnotherArgumentReadsTheFilesButDrawsNothing) {
    // An argument counts as "1" only if its value is exactly that. " 1.5" is not rounded or cut to
    // 1, and an empty argument draws nothing either. The hand-back values are the same as after a
    // run that draws.
    for (const char* argument : {"2", "", " 1.5"}) {
        AgreementFixture f;
        f.text({"x"});
        f.state.module_arg1 = argument;
        EXPECT_EQ(f.run(modules::agreement_screen), "driver");
        EXPECT_FALSE(f.machine.display.is_graphics()) << argument;
        EXPECT_EQ(f.state.next_step, 3);
        EXPECT_EQ(f.state.prompt_position, "2539");
        EXPECT_EQ(f.text_colour(), 3);
    }
    for (const char* missing : {"PROG/char64.fnt", "PICS/Tcus.scr"}) {
        AgreementFixture f;
        // The fixture has just written this file, so it is removed before the run. The error must
        // come even with argument "2", because the files are read whether or not they will be
        // drawn.
        std::filesystem::remove(f.disk_dir.path() / missing);
        f.text({"x"});
        f.state.module_arg1 = "2";
        EXPECT_THROW(f.run(modules::agreement_screen), pc::CourseDataError) << missing;
    }
}

TEST(AgreementScreen, QuitReadsNeitherFontNorPictures) {
    AgreementFixture f;
    // A missing font or picture makes the program throw, as the test above shows. Returning
    // "driver" with these files gone therefore proves that quitting comes before the reading.
    std::filesystem::remove(f.disk_dir.path() / "PROG" / "char64.fnt");
    std::filesystem::remove(f.disk_dir.path() / "PICS" / "ODIS.SCR");
    f.text({"x"});
    f.state.next_step = 3;
    f.keys("q");
    EXPECT_EQ(f.run(modules::agreement_screen), "driver");
    EXPECT_FALSE(f.machine.display.is_graphics());
    EXPECT_EQ(f.state.next_step, 0);
    // On quitting, the prompt position and the text colour keep the values from the fixture, so
    // the hand-back steps of a full run must not happen.
    EXPECT_EQ(f.state.prompt_position, "0101");
    EXPECT_EQ(f.text_colour(), 1);
}

}  // namespace
