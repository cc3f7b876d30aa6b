// The picture show with text blocks: the three blocks and their limits, the animation over the
// first block, the pause with the lower screen cleared before the third block.
#include "modules/picture_show_grp/picture_show_grp.h"

#include <gtest/gtest.h>

#include "platform/pc/text_snapshot.h"
#include "tests/graphics/graphics_fixture.h"

namespace {

using graphics_test::GraphicsFixture;
using graphics_test::solid;

// Records what the screen shows while the program waits at its pause, because the third text block
// overwrites part of it before the run ends. The hook holds a pointer to this object, so a fixture
// must not be copied or moved.
struct GrpFixture : GraphicsFixture {
    // Stays negative if the pause is never reached, which no clock reading can be mistaken for.
    double clock_at_pause = -1;
    std::string row16_at_pause, row25_at_pause;
    int message_colour = -1;
    std::vector<int> pictures_at_pause;

    GrpFixture() {
        picture("grp3.scr", solid(10, 10, '1'));
        picture("Grp4.Scr", solid(6, 6, '2'));
        state.next_step = 1;
        state.prompt_position = "0101";
        state.colour_17 = 4;
        state.handback_code = 3;
        state.pause_message = "More";
        state.return_program = "driver";
        machine.set_key_wait_hook([this](const pc::Machine& m) {
            if (m.display.mode() != pc::ScreenMode::graphics) return;  // the start-up wait
            const auto& g = m.display.graphics();
            clock_at_pause = m.clock_ms();
            row16_at_pause = pc::screen_row(m.display, 16);
            row25_at_pause = pc::screen_row(m.display, 25);
            message_colour = g.text_cell(25, 35).colour;
            // Two points lie at opposite corners of the 6x6 picture, at (50, 23) and (55, 28). The
            // next two show the 10x10 picture beneath it up to (59, 32), and x 60 is just outside
            // both.
            for (auto [x, y] : {std::pair{50, 23}, {55, 28}, {56, 23}, {59, 32}, {60, 23}})
                pictures_at_pause.push_back(g.pixel(x, y));
        });
    }
};

TEST(PictureShowGrp, ShowsThreeBlocksWithTheAnimationAndThePause) {
    GrpFixture f;
    f.count_steps();
    f.machine.display.poke(0x4E, 2);  // the text colour that the previous program left
    // A record starting with ">" ends a block and is not printed, even with more text after it.
    // The first character of the other records is dropped, so "#one a" shows as "one a".
    f.text({"#one a", "#one b", ">", "#two a", "#two b", "#two c", ">end of two", "#three", ">",
            "#unused"},
           1, 10);
    // Two keys are needed: the first for the start-up wait, the second for the pause.
    f.keys("  ");

    EXPECT_EQ(f.run(modules::picture_show_grp), "driver");

    // Three turns of two 300 ms pauses give 1800.
    EXPECT_EQ(f.clock_at_pause, 3 * (300 + 300));
    EXPECT_EQ(f.pictures_at_pause, (std::vector<int>{2, 2, 1, 1, 0}));
    EXPECT_EQ(f.row16_at_pause, "    two a");
    EXPECT_EQ(f.row25_at_pause, std::string(34, ' ') + "More");
    EXPECT_EQ(f.message_colour, 2);

    EXPECT_EQ(f.machine.display.graphics().background(), 4);
    // The first block and the pictures stay; the second block has gone under the third.
    EXPECT_EQ(f.cells(1, 1, 13), "        one a");
    EXPECT_EQ(f.cells(2, 9, 5), "one b");
    EXPECT_EQ(f.pixel(50, 23), 2);
    EXPECT_EQ(f.cells(16, 5, 6), "three ");
    // Rows 17 and 18 held "two b" and "two c" at the pause. The third block has only one line, so
    // they stay blank only if the lower screen was cleared first.
    EXPECT_EQ(f.cells(17, 1, 40), std::string(40, ' '));
    EXPECT_EQ(f.cells(18, 1, 40), std::string(40, ' '));
    EXPECT_TRUE(f.area_is(0, 136, 319, 199, 0));
    EXPECT_EQ(f.text_colour(), 2);
    // The state is left with the lines of the block read last, still with their first character.
    EXPECT_EQ(f.state.text_line_count, 1);
    EXPECT_EQ(f.state.text_lines[0].substr(0, 6), "#three");
    EXPECT_EQ(f.state.next_step, 3);
    EXPECT_EQ(f.state.prompt_position, "2539");
}

TEST(PictureShowGrp, TheLastRecordIsNeverShownAndLaterBlocksAreEmpty) {
    GrpFixture f;
    // The range ends at record 2, yet "b" must not appear: the last record of the range is left
    // out just as "c" beyond it is. The later blocks then find nothing, which leaves the line
    // count at 0.
    f.text({"#a", "#b", "#c"}, 1, 2);
    f.keys("  ");
    f.run(modules::picture_show_grp);
    EXPECT_EQ(f.row16_at_pause, "");
    for (int row = 1; row <= 25; ++row) {
        const std::string r = f.row(row);
        EXPECT_EQ(r.find('b'), std::string::npos) << row;
        EXPECT_EQ(r.find('c'), std::string::npos) << row;
    }
    EXPECT_EQ(f.cells(1, 9, 1), "a");
    EXPECT_EQ(f.state.text_line_count, 0);
}

TEST(PictureShowGrp, ABlockThatStartsWithTheEndMarkIsEmpty) {
    GrpFixture f;
    // An end mark closes the range here, so leaving out the last record costs no text.
    f.text({">", "#two", ">", "#three", ">"}, 1, 5);
    f.keys("  ");
    f.run(modules::picture_show_grp);
    EXPECT_EQ(f.row(1), "");
    EXPECT_EQ(f.row16_at_pause, "    two");
    EXPECT_EQ(f.cells(16, 5, 5), "three");
}

TEST(PictureShowGrp, QuitReadsNothing) {
    GrpFixture f;
    // With this picture gone, a normal return shows that quitting comes before any reading of
    // pictures.
    std::filesystem::remove(f.disk_dir.path() / "PICS" / "grp3.scr");
    f.text({"#a"}, 1, 1);
    f.state.next_step = 3;
    f.keys("q");
    EXPECT_EQ(f.run(modules::picture_show_grp), "driver");
    EXPECT_FALSE(f.machine.display.is_graphics());
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "0101");
}

}  // namespace
