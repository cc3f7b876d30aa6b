// The call-steps diagrams: the staircase's treads, fills, texts, pauses and label colours, the
// good-result path that removes itself with parts of the staircase, and the poor-result path
// drawn over what is left.
#include "modules/steps_diagram/steps_diagram.h"

#include <gtest/gtest.h>

#include "tests/graphics/graphics_fixture.h"
#include "tests/support/case_names.h"

namespace {

using graphics_test::GraphicsFixture;

struct StepsFixture : GraphicsFixture {
    StepsFixture() {
        state.next_step = 2;
        state.prompt_position = "0101";
        state.return_program = "driver";
        state.colour_01 = 1;
        state.colour_02 = 2;
        state.colour_03 = 1;
        state.graphics_text_colour_1 = 1;
        state.graphics_text_colour_2 = 2;
        state.graphics_text_colour_3 = 3;
        state.handback_code = 3;
        state.key_message = "Press a key";
        state.module_arg2 = "2";
        open_text({"..abcdefghijklmnopqrstuvwxyz0123456789AB", "..second record"});
        state.text_first_record = 1;
        state.text_last_record = 2;
    }
    std::string run_variant(const char* variant) {
        state.module_arg1 = variant;
        state.next_step = 2;
        keys(" ");
        return run(modules::steps_diagram);
    }
};

TEST(StepsDiagram, TheFirstTreadIsClosedAndFilled) {
    StepsFixture f;
    f.run_variant("A");
    // The parallelogram (33,141) (45,129) (85,129) (85,141), closed along y 141 back to x 35.
    EXPECT_TRUE(f.area_is(45, 129, 85, 129, 3));
    EXPECT_TRUE(f.area_is(35, 141, 85, 141, 3));
    EXPECT_TRUE(f.area_is(40, 135, 84, 135, 3));
    EXPECT_EQ(f.pixel(39, 135), 3);  // on the diagonal
    EXPECT_EQ(f.pixel(38, 135), 0);
    EXPECT_EQ(f.pixel(33, 141), 3);
    EXPECT_EQ(f.pixel(34, 141), 0);
    EXPECT_TRUE(f.area_is(30, 128, 85, 128, 0));
    EXPECT_EQ(f.pixel(86, 135), 1);  // the second block
    EXPECT_EQ(f.pixel(33, 142), 2);  // the first block
    // The other treads and the faces are filled too; the backs are in colour_03.
    EXPECT_EQ(f.pixel(121, 89), 3);
    EXPECT_EQ(f.pixel(175, 48), 3);
    EXPECT_EQ(f.pixel(188, 154), 3);
    EXPECT_EQ(f.pixel(241, 113), 3);
    EXPECT_EQ(f.pixel(294, 72), 3);
    EXPECT_TRUE(f.area_is(196, 48, 288, 52, 1));
    EXPECT_TRUE(f.area_is(290, 47, 299, 59, 1));
    EXPECT_TRUE(f.area_is(0, 40, 319, 46, 0));
}

TEST(StepsDiagram, StaircaseTextsPausesAndHandBack) {
    StepsFixture f;
    f.count_steps();
    f.state.graphics_text_colour_3 = 2;
    EXPECT_EQ(f.run_variant("A"), "driver");

    EXPECT_EQ(f.machine.display.graphics().palette(), 0);
    EXPECT_EQ(f.machine.display.graphics().background(), 0);
    EXPECT_FALSE(f.machine.display.colour_signal());
    // The records run on from row 2, column 4, without their first two characters; each step
    // has its text and its label.
    EXPECT_EQ(f.screen(2, 1, 22, 40), test_support::literal_screen(R"(
   abcdefghijklmnopqrstuvwxyz0123456789A
Bsecond record





             3RD
             STEP   Ask a General
                    Topic Question


      2ND
      STEP   Ask
             Conversational
             Questions


       Introduce
1ST    Yourself and
STEP   Your Company)"));
    EXPECT_EQ(f.cell_colour(20, 8), 1);
    EXPECT_EQ(f.cell_colour(15, 14), 2);
    EXPECT_EQ(f.cell_colour(10, 21), 1);
    EXPECT_EQ(f.machine.clock_ms(), 400);
    EXPECT_EQ(f.state.next_step, 3);
    EXPECT_EQ(f.state.prompt_position, "2539");
    EXPECT_EQ(f.text_colour(), 2);
}

struct LabelCase {
    const char* step;
    int first, second, third;
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << "step \"" << c.step << "\""; }

class StepLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(StepLabels, ShowTheStepUnderDiscussion) {
    const LabelCase& c = GetParam();
    StepsFixture f;
    f.state.module_arg2 = c.step;
    f.run_variant("A");
    const struct {
        int row, column, colour;
    } labels[] = {{21, 1, c.first},  {22, 1, c.first}, {14, 7, c.second},
                  {15, 7, c.second}, {9, 14, c.third}, {10, 14, c.third}};
    for (const auto& l : labels) EXPECT_EQ(f.cell_colour(l.row, l.column), l.colour) << l.row;
    if (c.first == 0) {
        EXPECT_TRUE(f.area_is(0, 160, 31, 175, 0));  // "1ST" and "STEP" do not show
        EXPECT_TRUE(f.area_is(48, 104, 79, 119, 0));
        EXPECT_TRUE(f.area_is(104, 64, 135, 79, 0));
    } else {
        EXPECT_EQ(f.cells(14, 7, 3), "2ND");
        EXPECT_EQ(f.cells(15, 7, 4), "STEP");
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, StepLabels,
                         ::testing::Values(LabelCase{"1", 1, 3, 3}, LabelCase{"2", 3, 1, 3},
                                           LabelCase{"3", 3, 3, 1}, LabelCase{"4", 0, 0, 0},
                                           LabelCase{"", 0, 0, 0}),
                         test_support::CaseNameBy(&LabelCase::step));

TEST(StepsDiagram, TheGoodPathRemovesItselfAndPartsOfTheStaircase) {
    StepsFixture f;
    f.run_variant("A");
    ASSERT_EQ(f.pixel(280, 95), 2);  // the third block before
    f.state.prompt_position = "0101";
    f.count_steps();
    f.machine.keyboard.push("x");  // typed ahead: ends the wait
    f.machine.keyboard.push("y");  // still waiting afterwards
    f.state.module_arg1 = "B";
    f.state.next_step = 2;
    EXPECT_EQ(f.run(modules::steps_diagram), "driver");

    EXPECT_EQ(f.machine.clock_ms(), 1000);
    EXPECT_TRUE(f.area_is(260, 88, 290, 100, 0));
    EXPECT_TRUE(f.area_is(260, 101, 319, 176, 0));
    EXPECT_TRUE(f.area_is(180, 159, 319, 176, 0));
    EXPECT_TRUE(f.area_is(0, 8, 319, 24, 0));
    EXPECT_EQ(f.row(2), "");
    EXPECT_EQ(f.row(3), "");
    EXPECT_EQ(f.pixel(259, 98), 2);  // the rest of the third block stays
    EXPECT_EQ(f.pixel(188, 154), 3);
    EXPECT_EQ(f.pixel(185, 178), 3);
    // "Good" was printed in graphics_text_colour_2, which stays in force; blanked out with the
    // path, its cells hold no text any more.
    EXPECT_EQ(f.machine.display.graphics().text_cell(14, 36).ch, 0);
    EXPECT_EQ(f.text_colour(), 2);
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "0101");
    EXPECT_FALSE(f.machine.keyboard.empty());
}

TEST(StepsDiagram, ThePoorPathIsDrawnOverTheDamagedStaircase) {
    StepsFixture f;
    f.run_variant("A");
    f.run_variant("B");
    f.count_steps();
    f.machine.keyboard.push("x");
    f.machine.keyboard.push("y");
    f.state.module_arg1 = "C";
    f.state.next_step = 2;
    f.state.wait_code = 0;
    EXPECT_EQ(f.run(modules::steps_diagram), "driver");

    EXPECT_EQ(f.machine.clock_ms(), 1000);
    // From the second tread back to the "Poor" box, up and into the third block.
    EXPECT_TRUE(f.area_is(66, 100, 111, 100, 3));
    EXPECT_EQ(f.pixel(72, 94), 3);
    EXPECT_EQ(f.pixel(72, 106), 3);
    EXPECT_TRUE(f.area_is(30, 93, 64, 93, 3));
    EXPECT_TRUE(f.area_is(30, 93, 30, 105, 3));
    EXPECT_EQ(f.cells(13, 5, 4), "Poor");
    EXPECT_TRUE(f.area_is(47, 66, 47, 92, 3));
    EXPECT_TRUE(f.area_is(47, 66, 149, 66, 3));
    EXPECT_EQ(f.pixel(143, 60), 3);
    EXPECT_EQ(f.pixel(143, 72), 3);
    // Down the right side, the "Change plans," box, and back to the first block.
    EXPECT_TRUE(f.area_is(282, 87, 282, 155, 3));
    EXPECT_EQ(f.pixel(288, 149), 3);
    EXPECT_EQ(f.pixel(276, 149), 3);
    EXPECT_TRUE(f.area_is(205, 157, 313, 157, 3));
    EXPECT_TRUE(f.area_is(313, 157, 313, 178, 3));
    EXPECT_EQ(f.cells(21, 27, 13), "Change plans,");
    EXPECT_EQ(f.cells(22, 27, 13), "behavior,etc.");
    EXPECT_EQ(f.cell_colour(22, 27), 2);
    EXPECT_TRUE(f.area_is(181, 168, 205, 168, 3));
    EXPECT_EQ(f.pixel(187, 162), 3);
    EXPECT_EQ(f.pixel(187, 174), 3);
    // Nothing of the staircase is redrawn.
    EXPECT_TRUE(f.area_is(260, 88, 281, 100, 0));
    EXPECT_TRUE(f.area_is(0, 8, 319, 24, 0));
    // The texts of both boxes beside what is left of the staircase, and the key message.
    // Rows 1-9 are blank: the good path took the course text and the third label away.
    EXPECT_TRUE(f.screen(1, 1, 9, 40).find_first_not_of('\n') == std::string::npos);
    EXPECT_EQ(f.screen(10, 1, 25, 40), test_support::literal_screen(R"(
             STEP   Ask a General
                    Topic Question

    Poor

      STEP   Ask
             Conversational
             Questions


       Introduce
1ST    Yourself and       Change plans,
STEP   Your Company       behavior,etc.


Press a key)"));
    EXPECT_EQ(f.cell_colour(25, 1), 3);
    EXPECT_EQ(f.text_colour(), 3);
    EXPECT_EQ(f.state.wait_code, -1);
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_TRUE(f.machine.keyboard.empty());
}

TEST(StepsDiagram, OtherLettersDrawNothing) {
    for (const char* variant : {"a", "D", "", " A"}) {
        StepsFixture f;
        f.machine.files.close(1);  // no course text is read
        EXPECT_EQ(f.run_variant(variant), "driver") << variant;
        EXPECT_FALSE(f.machine.display.is_graphics()) << variant;
        EXPECT_EQ(f.state.next_step, 0);
        EXPECT_EQ(f.state.prompt_position, "0101");
        EXPECT_EQ(f.machine.clock_ms(), 0);
    }
}

TEST(StepsDiagram, QuitDrawsNothing) {
    StepsFixture f;
    f.state.module_arg1 = "A";
    f.state.next_step = 3;
    f.keys("Q");
    EXPECT_EQ(f.run(modules::steps_diagram), "driver");
    EXPECT_FALSE(f.machine.display.is_graphics());
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "0101");
}

}  // namespace
