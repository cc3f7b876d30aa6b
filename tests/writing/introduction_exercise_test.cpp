// Scenario runs of the introduction exercise: entry with early stops and the change pass,
// the criteria with their feedback, the second attempt, the results and the hand-back.
#include "modules/introduction_exercise/introduction_exercise.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tests/writing/writing_fixture.h"

namespace writing_test {
namespace {

// The order is the one in which the exercise reads the sections: the task, the heading for the
// criteria, then for each criterion the question, the Y feedback and the N feedback, and last the
// try-again text. A section moved or dropped shifts what is shown for those after it.
std::vector<std::string> introduction_text() {
    return join({
        paired_section(
            {"Write the opening of your call to &0.",
             std::string("Plain") + static_cast<char>(230) + "text>here" + static_cast<char>(228)}),
        paired_section({"Judge your introduction:"}),
        paired_section({"1) Did you say your name? (Y/N)"}),
        paired_section({"Good: the customer knows you."}),
        paired_section({"Start with your name."}),
        paired_section({"2) Did you name the purpose? (Y/N)"}),
        paired_section({"Good: purpose named."}),
        paired_section({"Name the purpose of the call."}),
        paired_section({"3) Did you ask for time? (Y/N)"}),
        paired_section({"Good: you asked."}),
        paired_section({"Ask if now is a good time."}),
        paired_section({"Try the introduction once more."}),
    });
}

// Stored answers keep the full width of their field, so expected values need the trailing blanks.
// A text longer than `width` would be cut, because resize also shortens.
std::string padded(const std::string& text, std::size_t width) {
    std::string line = text;
    line.resize(width, ' ');
    return line;
}

const std::string kGuideLine = "Record this information in your Program Guide.";
const std::string kPause = "Space to go on";

// Runs the exercise on a small text of its own. `screens` keeps what was shown each time a key was
// awaited, so a test can look back at screens that were later overwritten, while `row` reads the
// display as the run left it.
class IntroductionExerciseTest : public WritingTest {
  protected:
    IntroductionExerciseTest() {
        // Variant 1 shows feedback after a Y as well as after an N. Tests for other variants
        // overwrite this before the run.
        state.module_arg1 = "1";
        state.substitutions[0] = "Dana";
        const auto text = introduction_text();
        write_file("un1a.dat", text, true);
        state.text_first_record = 1;
        // Records count from 1, so the range 1 to text.size() covers the whole text, try-again
        // section included.
        state.text_last_record = static_cast<float>(text.size());
        write_help({"WRITING HELP: short sentences"});
    }

    // True when the exercise ran to its hand-back, false when the scripted keys ran out while it
    // still waited for one. Tests that look at a screen in the middle of a run therefore expect
    // false.
    bool run_exercise() { return run_program(modules::introduction_exercise); }

    // The first screen that `wanted` accepts, or nullptr.
    template <class Predicate>
    const Screen* screen_where(Predicate wanted) const {
        // The search goes from the oldest screen, so a condition that also holds earlier in the
        // run needs something more to tell the later screen apart. The pointer refers into
        // `screens` and holds until that changes.
        auto it = std::find_if(screens.begin(), screens.end(), wanted);
        return it == screens.end() ? nullptr : &*it;
    }
    // The first screen at which `r` shows `text`, or nullptr.
    const Screen* screen_with(int r, const std::string& text) const {
        // The whole row has to match, left margin included. Rows come without their trailing
        // blanks, so `text` must not end in any.
        return screen_where([&](const Screen& s) { return s.row(r) == text; });
    }
};

TEST_F(IntroductionExerciseTest, QuitAtTheStartHandsBackAtOnce) {
    // The values set here differ from those expected after the quit, except prompt_position: that
    // one has to come back as it was, where a full run leaves "2579".
    state.next_step = 3;
    state.prompt_text = "Q to quit";
    state.prompt_position = "2570";
    state.intro_attempt = "two";
    keys("Q");
    ASSERT_TRUE(run_exercise());
    EXPECT_EQ(started, "course_driver");
    EXPECT_EQ(state.next_step, 0);
    EXPECT_EQ(state.prompt_position, "2570");
    EXPECT_EQ(state.intro_attempt, "one");
}

TEST_F(IntroductionExerciseTest, FirstScreenSectionFormAndHint) {
    // With no keys the run stops at its first wait, so the checks below see the untouched entry
    // screen.
    keys("");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(row(4), "   Write the opening of your call to Dana.");
    // The colour-change code and ">" as blanks; code 228 is shown as itself.
    EXPECT_EQ(row(5), "   Plain text here\u03a3");
    // The label takes columns 1 to 20, so the field starts in column 21 and its 51 columns end in
    // column 71. The other lines start in column 7 with 65 columns and end in column 71 too.
    EXPECT_EQ(row(12), "      Introduction: " + std::string(51, '_'));
    for (int r = 13; r <= 17; ++r)
        EXPECT_EQ(row(r), "      " + std::string(65, '_')) << "row " << r;
    // 58 blanks and the 20 characters of the hint end in column 78, the right edge that the pause
    // and the Program Guide line share.
    EXPECT_EQ(row(24), std::string(58, ' ') + "F2 = Help on writing");
    EXPECT_EQ(fg_at(12, 7), 13);
    EXPECT_EQ(fg_at(12, 21), 15);
    EXPECT_EQ(bg_at(24, 78), 1);
    EXPECT_EQ(machine.display.border(), 1);
    EXPECT_EQ(machine.display.cursor_row(), 12);
    EXPECT_EQ(machine.display.cursor_column(), 21);
    EXPECT_EQ(machine.files.get(1).name(), "un1a.dat");
    EXPECT_EQ(state.intro_attempt, "one");
}

TEST_F(IntroductionExerciseTest, HelpPageOnF2OnlyF1DoesNothing) {
    // Border 2 after the help page can then be told from the 1 with which the entry screen starts.
    state.colour_01 = 2;
    keys("{F1}{F2}x{Space}ok");
    EXPECT_FALSE(run_exercise());
    // screens[n] is the wait after n keys: 1 follows F1, 2 follows F2, 3 follows the "x" that the
    // help page ignores, and 4 follows the space bar that closes it.
    ASSERT_GE(screens.size(), 5u);
    EXPECT_EQ(screens[1].visible_page, 0);  // F1 did nothing
    EXPECT_EQ(screens[2].visible_page, 2);
    EXPECT_EQ(screens[2].border, 4);
    EXPECT_EQ(screens[2].row(4), "   WRITING HELP: short sentences");
    EXPECT_EQ(screens[4].visible_page, 0);
    EXPECT_EQ(screens[4].border, 2);
    EXPECT_EQ(screens[4].cursor_row, 12);
    EXPECT_EQ(screens[4].cursor_column, 21);
    // The two typed letters replace the first two of the 51 underscores, which leaves 49.
    EXPECT_EQ(row(12), "      Introduction: ok" + std::string(49, '_'));
}

TEST_F(IntroductionExerciseTest, BlankFirstLineIsRefusedWithABeep) {
    keys("{Enter}Hi{Enter}");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(state.answer_text[1], padded("Hi", 51));
    EXPECT_EQ(machine.display.cursor_row(), 13);
}

TEST_F(IntroductionExerciseTest, BlankSecondLineEndsTheEntryAfterOneLine) {
    // Old text in all six lines shows that an early stop empties the lines after it and does not
    // just leave them alone.
    for (int k = 1; k <= 6; ++k) state.work_text_2[k] = "old";
    keys("Hello, I am Sam from Acme{Enter}{Enter}");
    EXPECT_FALSE(run_exercise());
    const std::string first = padded("Hello, I am Sam from Acme", 51);
    EXPECT_EQ(state.work_text_2[1], first);
    EXPECT_EQ(state.work_text_3[1], first);
    EXPECT_EQ(state.answer_text[1], first);
    for (int k = 2; k <= 6; ++k) {
        EXPECT_EQ(state.work_text_2[k], "") << k;
        // Lines never entered are stored as empty strings, not as blanks of the field's width.
        EXPECT_EQ(state.work_text_3[k], "") << k;
        EXPECT_EQ(state.answer_text[k], "") << k;
    }
    // One line of introduction, the other five blank, and the question below them.
    EXPECT_EQ(screen(12, 1, 22, 80), test_support::literal_screen(R"(
      Introduction: Hello, I am Sam from Acme









      Would you like to make any changes?  (Y/N) _)"));
    EXPECT_EQ(row(24), "");
}

TEST_F(IntroductionExerciseTest, BlankSixthLineAndTheChangePass) {
    keys("one{Enter}two{Enter}three{Enter}four{Enter}five{Enter}{Enter}y");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(screen(12, 1, 23, 80), test_support::literal_screen(R"(
      Introduction: one
      two
      three
      four
      five
      _________________________________________________________________





                                                Type your revised introduction)"));
    EXPECT_EQ(fg_at(23, 78), 11);
}

TEST_F(IntroductionExerciseTest, ChangePassKeepsLinesBeforeTheStopLine) {
    keys(
        "one{Enter}two{Enter}three{Enter}four{Enter}five{Enter}{Enter}y"
        "{Enter}{End}{Right*3}!{Enter}{Enter*3}six{Enter}");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(state.answer_text[1], padded("one", 51));
    EXPECT_EQ(state.answer_text[2], padded("two!", 65));
    EXPECT_EQ(state.answer_text[6], padded("six", 65));
    EXPECT_EQ(state.work_text_3[6], padded("six", 65));
    // Line 6, the stop line, started as underscores.
    auto line6 = std::find_if(screens.begin(), screens.end(), [](const Screen& s) {
        return s.cursor_row == 17 && !s.row(23).empty();
    });
    ASSERT_NE(line6, screens.end());
    EXPECT_EQ(line6->row(17), "      " + std::string(65, '_'));
    // No second offer: rows 22 to 24 cleared and the pause shown.
    EXPECT_EQ(row(22), "");
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(row(25), std::string(78 - kPause.size(), ' ') + kPause);
}

// All six lines filled and a Y: every line of the change pass starts from its text, and so
// does every line of the second attempt, where the emptied lines show as blanks.
TEST_F(IntroductionExerciseTest, AllSixLinesKeepReviseModeIntoTheSecondAttempt) {
    // No line was left blank, so there is no stop line and no row goes back to underscores.
    keys("l1{Enter}l2{Enter}l3{Enter}l4{Enter}l5{Enter}l6{Enter}y");
    EXPECT_FALSE(run_exercise());
    const Screen& change = screens.back();
    EXPECT_EQ(change.row(12), "      Introduction: l1");
    EXPECT_EQ(change.row(17), "      l6");
    for (int r = 12; r <= 17; ++r)
        EXPECT_EQ(change.row(r).find('_'), std::string::npos) << "row " << r;
}

TEST_F(IntroductionExerciseTest, SecondAttemptAfterFullChangeStartsFromBlankStoredLines) {
    keys(
        "l1{Enter}l2{Enter}l3{Enter}l4{Enter}l5{Enter}l6{Enter}y{Enter*6} "
        "n y y "  // criterion 1 N, then Y, Y, then the try-again pause
        "again");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(state.intro_attempt, "two");
    EXPECT_EQ(row(12), "      Introduction: again");  // blanks, not underscores, after the text
    EXPECT_EQ(row(13), "      " + std::string(65, '_'));
    EXPECT_EQ(row(4), "   Write the opening of your call to Dana.");
    const Screen* try_again = screen_with(21, "    Try the introduction once more.");
    ASSERT_NE(try_again, nullptr);
    // The feedback to the third answer is still there beside the try-again text: the two share one
    // pause, which is why a single space follows the last "y".
    EXPECT_EQ(try_again->row(18), "    Good: you asked.");
}

TEST_F(IntroductionExerciseTest, AllYesFirstTimeGivesResultOne) {
    state.exercise_mode = 1;
    state.exercise_result = 0;
    // The blank third line ends the entry, "n" declines the changes and the space ends the pause.
    // Spaces then part the three answers, and the last one needs none because the run hands back
    // straight after it.
    keys(
        "Hi, I am Sam{Enter}from Acme{Enter}{Enter}n "
        "y y y");
    ASSERT_TRUE(run_exercise());
    // The results seen in these tests are 1 when no criterion got an N at the first attempt, 2
    // when the second attempt meets them all and 3 when it does not.
    EXPECT_EQ(state.exercise_result, 1);
    EXPECT_EQ(state.intro_attempt, "one");
    EXPECT_EQ(state.next_step, 3);
    EXPECT_EQ(state.prompt_position, "2579");
    EXPECT_EQ(started, "course_driver");
    // On the criteria screen the introduction moves up from rows 12 to 17 to the rows from 6 on,
    // which frees the rows from 14 down for the criteria.
    EXPECT_EQ(row(6), "      Introduction: Hi, I am Sam");
    EXPECT_EQ(row(7), "      from Acme");
    EXPECT_EQ(row(14), "    Judge your introduction:");
    EXPECT_EQ(row(18), "    Good: you asked.");  // the last feedback stays
    EXPECT_EQ(fg_at(18, 5), 13);
    EXPECT_EQ(row(24), std::string(78 - kGuideLine.size(), ' ') + kGuideLine);
    EXPECT_EQ(fg_at(24, 78), 11);
    EXPECT_EQ(machine.display.foreground(), 15);
}

TEST_F(IntroductionExerciseTest, CriterionAnswerGoesTwoColumnsRightOfTheLastParenthesis) {
    keys("Hi{Enter}{Enter}n ");
    EXPECT_FALSE(run_exercise());
    // "1) Did you say your name? (Y/N)" from column 5: the last ")" is in column 35.
    EXPECT_EQ(row(18), "    1) Did you say your name? (Y/N) _");
    // The ")" of "1)" is in column 6. Counted from that one, the answer would land in column 8,
    // inside the question.
    EXPECT_EQ(char_at(18, 37), '_');
    EXPECT_EQ(row(6), "      Introduction: Hi");
    EXPECT_EQ(fg_at(6, 7), 13);
    EXPECT_EQ(fg_at(6, 21), 15);
}

TEST_F(IntroductionExerciseTest, AnswersShowAsCapitalsAndOtherKeysAreIgnored) {
    // "x" and F1 leave the question waiting without a beep, unlike a blank first line at entry,
    // which does beep.
    keys("Hi{Enter}{Enter}n x{F1}n");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(beeps(), 0);
    EXPECT_EQ(row(18), "    Start with your name.");
    EXPECT_EQ(fg_at(18, 5), 13);
    EXPECT_EQ(row(25), std::string(78 - kPause.size(), ' ') + kPause);
    const Screen* answered = screen_with(18, "    1) Did you say your name? (Y/N) _");
    ASSERT_NE(answered, nullptr);
}

// `second_answers` holds the keys for the criteria of the second attempt, with a space for each
// pause between them. `name` becomes part of the test name, so it may hold only letters, digits
// and underscores.
struct SecondAttemptCase {
    const char* name;
    std::string second_answers;
    int result;
};

class IntroductionSecondAttemptTest : public IntroductionExerciseTest,
                                      public ::testing::WithParamInterface<SecondAttemptCase> {};

TEST_P(IntroductionSecondAttemptTest, NFirstTimeThenSecondAttemptResult) {
    const SecondAttemptCase& c = GetParam();
    state.exercise_mode = 1;
    // One N among the first three answers is enough for a second attempt. That attempt takes one
    // line and a blank one, then a pause without the offer of changes, then the answers of the
    // case.
    keys(
        "Hi{Enter}{Enter}n "
        "y n y"  // criterion 2 not met
        " "      // after the try-again text
        "Hello again{Enter}{Enter}"
        " " +  // no change offer: the pause at once
        c.second_answers);
    ASSERT_TRUE(run_exercise());
    EXPECT_EQ(state.exercise_result, c.result);
    EXPECT_EQ(state.intro_attempt, "one");
    EXPECT_EQ(state.next_step, 3);

    const Screen* n_feedback = screen_with(18, "    Name the purpose of the call.");
    ASSERT_NE(n_feedback, nullptr);
    const Screen* try_again = screen_with(21, "    Try the introduction once more.");
    ASSERT_NE(try_again, nullptr);
    EXPECT_EQ(try_again->row(24), "");  // no Program Guide line after a first-attempt N

    const Screen* second_form = screen_with(12, "      Introduction: " + std::string(51, '_'));
    ASSERT_NE(second_form, nullptr);  // the second attempt starts with an empty form
    // Both conditions are needed: the new text alone would match while it is still being entered,
    // and the pause alone would match earlier screens.
    const Screen* no_offer = screen_where([](const Screen& s) {
        return s.row(12) == "      Introduction: Hello again" && s.row(25).ends_with(kPause);
    });
    ASSERT_NE(no_offer, nullptr);  // the pause follows the entry at once
    EXPECT_EQ(no_offer->row(22), "");
    EXPECT_EQ(no_offer->row(25), std::string(78 - kPause.size(), ' ') + kPause);

    EXPECT_EQ(row(6), "      Introduction: Hello again");
    EXPECT_EQ(row(24), std::string(78 - kGuideLine.size(), ' ') +
                           kGuideLine);  // shown in the second attempt
    EXPECT_EQ(state.work_text_3[1], padded("Hello again", 51));
}

INSTANTIATE_TEST_SUITE_P(Results, IntroductionSecondAttemptTest,
                         ::testing::Values(SecondAttemptCase{"met", "y y y", 2},
                                           SecondAttemptCase{"not_met", "y y n", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// For variant 7 the criteria in the text are not asked. The heading is shown, the run ends without
// any answer, and the result is the same 1 as for all Y.
TEST_F(IntroductionExerciseTest, NoCriterionForOtherVariantsGivesResultOne) {
    state.module_arg1 = "7";
    state.exercise_mode = 2;
    keys("Hi{Enter}{Enter}n ");
    ASSERT_TRUE(run_exercise());
    EXPECT_EQ(state.exercise_result, 1);
    EXPECT_EQ(row(14), "    Judge your introduction:");
    EXPECT_EQ(row(18), "");
    EXPECT_EQ(row(24), "");  // exercise_mode 2: no Program Guide line
}

// Variant 2 shows no feedback for a Y, and the next criterion comes from the same place
// whatever the answer was.
TEST_F(IntroductionExerciseTest, VariantTwoStepsOverBothFeedbackSections) {
    state.module_arg1 = "2";
    keys(
        "Hi{Enter}{Enter}n "
        "y n y");
    EXPECT_FALSE(run_exercise());  // stops at the try-again pause
    // The pause after the entry also shows kPause in row 25, but row 14 belongs to the form there.
    // Asking for the heading in row 14 picks the pause after the first Y.
    const Screen* after_yes = screen_where([](const Screen& s) {
        return s.row(25).ends_with(kPause) && s.row(14) == "    Judge your introduction:";
    });
    ASSERT_NE(after_yes, nullptr);
    EXPECT_EQ(after_yes->row(18), "");  // nothing shown for the Y
    ASSERT_NE(screen_with(18, "    2) Did you name the purpose? (Y/N) _"), nullptr);
    ASSERT_NE(screen_with(18, "    Name the purpose of the call."), nullptr);
    ASSERT_NE(screen_with(18, "    3) Did you ask for time? (Y/N) _"), nullptr);
    EXPECT_EQ(row(18), "");  // the last Y shows nothing either
    EXPECT_EQ(row(21), "    Try the introduction once more.");
    // The attempt already changes to "two" before the try-again pause ends.
    EXPECT_EQ(state.intro_attempt, "two");
}

TEST_F(IntroductionExerciseTest, MonochromeKeepsTheFieldColoursAndBlackScreen) {
    state.monitor_flag_1 = 1;
    // Colour 2 and border 5 differ from the usual 1 and from black, so the checks show which of
    // them the monochrome branch uses and which it leaves alone.
    state.colour_01 = 2;
    machine.display.set_border(5);
    keys("Hi{Enter}");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(bg_at(1, 1), 0);
    EXPECT_EQ(bg_at(12, 21), 2);  // the field in colour_15 on colour_01 all the same
    EXPECT_EQ(fg_at(12, 21), 15);
    EXPECT_EQ(bg_at(13, 7), 2);
    EXPECT_EQ(bg_at(24, 78), 2);             // the hint in the field colours
    EXPECT_EQ(machine.display.border(), 5);  // the border is left as it was
}

TEST_F(IntroductionExerciseTest, MonochromeCriteriaScreenHasBlackBorder) {
    state.monitor_flag_1 = 1;
    // A border other than 0 beforehand shows that the criteria screen sets black itself, while the
    // entry screen in the test above keeps the border it found.
    machine.display.set_border(5);
    keys("Hi{Enter}{Enter}n ");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(machine.display.border(), 0);
    EXPECT_EQ(bg_at(1, 1), 0);
}

}  // namespace
}  // namespace writing_test
