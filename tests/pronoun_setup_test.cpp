// The pronoun set-up: substitutions from the case texts, pronouns by the case's sex, the quit path.
#include "modules/pronoun_setup/pronoun_setup.h"

#include <gtest/gtest.h>

#include "tests/support/case_names.h"
#include "tests/support/lesson_fixture.h"

namespace {

using test_support::LessonFixture;

void fill_case(frame::CourseState& s) {
    s.case_text_1 = "Northwind";
    s.case_text_2 = "paper";
    s.case_text_3 = "buyer";
    s.case_text_4 = "Dana";
    s.case_text_6 = "Leeds";
    s.case_text_7 = "Dana Lee";
    for (int i = 0; i < 10; ++i) s.substitutions[i] = "old" + std::to_string(i);
}

struct SexCase {
    const char* sex;
    const char* possessive;
    const char* subject;
};

class PronounSetup : public ::testing::TestWithParam<SexCase> {};

TEST_P(PronounSetup, FillsTheSubstitutions) {
    LessonFixture f;
    fill_case(f.state);
    f.state.case_sex = GetParam().sex;
    f.state.return_program = "next_one";
    EXPECT_EQ(f.run(modules::pronoun_setup), "next_one");
    const auto& sub = f.state.substitutions;
    EXPECT_EQ(sub[0], "Dana");
    EXPECT_EQ(sub[1], "old1");
    EXPECT_EQ(sub[2], "Dana Lee");
    EXPECT_EQ(sub[3], "buyer");
    EXPECT_EQ(sub[4], "Northwind");
    EXPECT_EQ(sub[5], "Leeds");
    EXPECT_EQ(sub[6], GetParam().possessive);
    EXPECT_EQ(sub[7], GetParam().subject);
    EXPECT_EQ(sub[8], "paper");
    EXPECT_EQ(sub[9], "old9");
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "2270");
}

INSTANTIATE_TEST_SUITE_P(Sexes, PronounSetup,
                         ::testing::Values(SexCase{"F", "her", "she"}, SexCase{"M", "his", "he"},
                                           SexCase{"f", "his", "he"}, SexCase{"", "his", "he"},
                                           SexCase{"F ", "his", "he"}),
                         test_support::CaseNameBy(&SexCase::sex));

TEST(PronounSetupQuit, QuitAtTheStartUpWaitChangesNothing) {
    LessonFixture f;
    fill_case(f.state);
    f.state.next_step = 3;
    f.state.prompt_text = "Q to quit";
    f.state.prompt_position = "2571";
    f.keys("q");
    EXPECT_EQ(f.run(modules::pronoun_setup), "course_driver");
    EXPECT_EQ(f.state.substitutions[0], "old0");
    EXPECT_EQ(f.state.substitutions[7], "old7");
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "2571");
    EXPECT_NE(f.state.quit_flag, 0);
}

TEST(PronounSetupQuit, DrawsNothing) {
    LessonFixture f;
    fill_case(f.state);
    f.machine.display.print("previous screen");
    f.run(modules::pronoun_setup);
    EXPECT_EQ(f.row(1), "previous screen");
}

}  // namespace
