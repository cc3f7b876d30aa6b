// Scenario runs of the question exercise: variants and help pages, question entry with its
// early stops and change passes, the checklist, feedback, revision and the hand-back.
#include "modules/question_exercise/question_exercise.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/writing/writing_fixture.h"

namespace writing_test {
namespace {

const std::string kArrow = "\u2192";  // code 26 as the screen shows it
const std::string kBlankLine(70, ' ');

std::string padded(const std::string& text) {
    std::string line = text;
    line.resize(70, ' ');
    return line;
}

// Rows 1 to b + 1: the item rows carry "Is row N asked?", row 2 the colour-change codes 229
// and 228 (both shown as blanks in colour_13), a ">" and, last, code 227 (shown as itself).
std::vector<std::string> checklist_lines(int base_row) {
    std::vector<std::string> lines;
    for (int row = 1; row <= base_row + 1; ++row) {
        if (row == 1)
            lines.push_back("CHECKLIST for &4");
        else if (row == 2)
            lines.push_back(std::string("Marker") + static_cast<char>(229) + "then a>b" +
                            static_cast<char>(228) + static_cast<char>(227));
        else if (row == 6 || row == 10 || (row >= 13 && (row - 13) % 3 == 0))
            lines.push_back("    Is row " + std::to_string(row) + " asked?");
        else
            lines.push_back("checklist row " + std::to_string(row));
    }
    return lines;
}

std::vector<std::string> question_text(int base_row, bool concepts) {
    std::vector<std::vector<std::string>> sections;
    sections.push_back(
        paired_section({"Write up to three questions for &4.", "Use the form below."}));
    if (concepts) sections.push_back(paired_section({"CONCEPTS: open and closed questions"}));
    sections.push_back(paired_section(checklist_lines(base_row)));
    sections.push_back(marked_section({"All yes: well done."}));
    sections.push_back(marked_section({"Not yet: ask it openly."}));
    return join(sections);
}

class QuestionExerciseTest : public WritingTest {
  protected:
    // The course text on the disk under both names, the one of the variant open as file 1.
    void set_up(const std::string& arg4, int base_row = 14, const std::string& arg3 = "") {
        state.module_arg2 = std::to_string(base_row);
        state.module_arg3 = arg3;
        state.module_arg4 = arg4;
        state.substitutions[4] = "Acme";
        const bool concepts = arg4 != "2" && frame::numeric_value(arg4) == 0;
        const auto text = question_text(base_row, concepts);
        write_file("un1b.dat", text);
        write_file("un1c.dat", text);
        open_text(text, "DRIVER.DAT");
        state.text_first_record = 1;
        state.text_last_record = static_cast<float>(text.size());
        write_help({"WRITING HELP: keep it short"});
    }

    bool run_exercise() { return run_program(modules::question_exercise); }

    // The rows at which an arrow stood while a key was awaited.
    std::vector<int> arrow_rows() const {
        std::vector<int> rows;
        for (const Screen& s : screens)
            for (int r = 1; r <= 25; ++r)
                if (s.row(r).substr(0, 1 + kArrow.size()) == " " + kArrow &&
                    (rows.empty() || rows.back() != r))
                    rows.push_back(r);
        return rows;
    }
};

TEST_F(QuestionExerciseTest, QuitAtTheStartHandsBackAtOnce) {
    set_up("2");
    state.next_step = 3;
    state.prompt_text = "Q to quit";
    state.prompt_position = "2570";
    state.answer_text[1] = "kept";
    keys("q");
    ASSERT_TRUE(run_exercise());
    EXPECT_EQ(started, "course_driver");
    EXPECT_EQ(state.next_step, 0);
    EXPECT_EQ(state.prompt_position, "2570");
    EXPECT_NE(state.quit_flag, 0);
    EXPECT_EQ(state.answer_text[1], "kept");
    EXPECT_EQ(machine.files.get(1).name(), "DRIVER.DAT");
}

// One question, all items Y: the whole run from the first screen to the hand-back.
TEST_F(QuestionExerciseTest, OneQuestionAllYesRunsToTheHandBack) {
    set_up("2");
    state.exercise_result = 0;
    keys("What matters most to you?{Enter}{Enter}{Enter}n yyy ");
    ASSERT_TRUE(run_exercise());

    const Screen& first = screens.front();
    EXPECT_EQ(first.row(1), "Write up to three questions for Acme.");
    EXPECT_EQ(first.row(2), "Use the form below.");
    EXPECT_EQ(first.row(13), "   1. " + std::string(70, '_'));
    EXPECT_EQ(first.row(14), "      " + std::string(70, '_'));
    EXPECT_EQ(first.row(16), "   2. " + std::string(70, '_'));
    EXPECT_EQ(first.row(20), "      " + std::string(70, '_'));
    EXPECT_EQ(first.row(24),
              std::string(78 - 43, ' ') + "F1 = Help on concepts, F2 = Help on writing");
    EXPECT_EQ(first.cursor_row, 13);
    EXPECT_EQ(first.cursor_column, 7);

    // The checklist, with the question under it, while the first item is asked.
    auto asked = std::find_if(screens.begin(), screens.end(),
                              [](const Screen& s) { return s.row(1).starts_with("CHECK"); });
    ASSERT_NE(asked, screens.end());
    EXPECT_EQ(asked->row(1), "CHECKLIST for Acme");
    EXPECT_EQ(asked->row(2), "Marker then a b \u03c0");
    EXPECT_EQ(asked->row(6), " " + kArrow + "  Is row 6 asked?");
    EXPECT_EQ(asked->row(16), "    Question # 1");
    EXPECT_EQ(asked->row(17), "    What matters most to you?");

    // The feedback while the pause waits, the letters in their column.
    const Screen& feedback = screens[screens.size() - 1];
    EXPECT_EQ(feedback.row(20), " All yes: well done.");
    EXPECT_EQ(feedback.row(25).substr(0, 59), std::string(59, ' '));
    EXPECT_TRUE(feedback.row(25).ends_with("Press the space bar"));
    EXPECT_EQ(feedback.row(25).size(), 78u);
    EXPECT_EQ(feedback.row(6), "  Y Is row 6 asked?");
    EXPECT_EQ(feedback.row(13), "  Y Is row 13 asked?");

    EXPECT_EQ(state.answer_text[1], padded("What matters most to you?"));
    EXPECT_EQ(state.answer_text[2], kBlankLine);
    EXPECT_EQ(state.answer_text[3], kBlankLine);
    EXPECT_EQ(state.exercise_result, 2);
    EXPECT_EQ(state.next_step, 0);
    EXPECT_EQ(state.prompt_position, "2579");
    EXPECT_EQ(started, "course_driver");
    EXPECT_EQ(row(6), "    Is row 6 asked?");  // answers blanked before the next question
    EXPECT_EQ(row(20), "");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(beeps(), 0);
}

TEST_F(QuestionExerciseTest, ChecklistColoursMarkersAndCharacters) {
    set_up("2");
    keys("Why?{Enter}{Enter}{Enter}n ");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(row(2), "Marker then a b \u03c0");
    EXPECT_EQ(fg_at(2, 7), 13);   // the colour-change code: a blank in colour_13
    EXPECT_EQ(fg_at(2, 16), 13);  // code 228 counts as one here too
    EXPECT_EQ(fg_at(2, 17), 15);  // code 227 is shown as itself
    EXPECT_EQ(fg_at(2, 6), 15);
    EXPECT_EQ(char_at(2, 14), ' ');  // ">" as a blank in colour_15
    EXPECT_EQ(fg_at(2, 14), 15);
    EXPECT_EQ(fg_at(16, 5), 13);  // "Question #" in colour_13
    EXPECT_EQ(fg_at(17, 5), 15);
    EXPECT_EQ(bg_at(1, 1), 1);  // the field background stays set
}

struct VariantCase {
    std::string arg4;
    std::string file;
    std::string hint;
    bool concepts;
    std::string revise_prompt;
};

class QuestionVariantTest : public QuestionExerciseTest,
                            public ::testing::WithParamInterface<VariantCase> {};

TEST_P(QuestionVariantTest, FileHintConceptsPageAndRevisePrompt) {
    const VariantCase& c = GetParam();
    set_up(c.arg4);
    keys("{F1}");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(machine.files.get(1).name(), c.file);
    EXPECT_EQ(screens.front().row(24), std::string(78 - c.hint.size(), ' ') + c.hint);
    EXPECT_EQ(machine.display.visible_page(), c.concepts ? 1 : 0);
    if (c.concepts) {
        EXPECT_EQ(row(4), "   CONCEPTS: open and closed questions");
        EXPECT_EQ(machine.display.border(), 4);
    }
}

TEST_P(QuestionVariantTest, RevisePromptAfterYes) {
    const VariantCase& c = GetParam();
    set_up(c.arg4);
    keys("Why?{Enter}{Enter}{Enter}y");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(row(23), std::string(78 - c.revise_prompt.size(), ' ') + c.revise_prompt);
    EXPECT_EQ(fg_at(23, 78), 11);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, QuestionVariantTest,
    ::testing::Values(VariantCase{"2", "un1b.dat", "F1 = Help on concepts, F2 = Help on writing",
                                  false, "Type your revised general topic question."},
                      VariantCase{"0", "un1c.dat", "F2 = Help on writing", true,
                                  "Type your revised conversational question."},
                      VariantCase{"", "un1c.dat", "F2 = Help on writing", true,
                                  "Type your revised conversational question."},
                      VariantCase{"5", "un1b.dat", "F2 = Help on writing", false,
                                  "Type your revised conversational question."}),
    [](const auto& info) {
        return "arg4_" + (info.param.arg4.empty() ? std::string("empty") : info.param.arg4);
    });

// F1 and F2 show their pages on top of the exercise; keys other than the space bar are lost;
// the space bar brings back the exercise screen with border colour_01, not the screen's 1.
TEST_F(QuestionExerciseTest, HelpPagesShowAndReturn) {
    set_up("0");
    state.colour_01 = 3;  // the border after a help page, told apart from the screen's 1
    keys("{F1}x{Space}{F2}y{Space}ok{Enter}");
    EXPECT_FALSE(run_exercise());
    ASSERT_GE(screens.size(), 6u);
    EXPECT_EQ(screens[0].border, 1);
    const Screen& concepts = screens[1];  // waiting for "x"
    EXPECT_EQ(concepts.visible_page, 1);
    EXPECT_EQ(concepts.border, 4);
    EXPECT_EQ(concepts.row(4), "   CONCEPTS: open and closed questions");
    EXPECT_EQ(concepts.row(25), std::string(59, ' ') + "Press the space bar");
    EXPECT_EQ(screens[2].visible_page, 1);  // "x" did not end it
    const Screen& back = screens[3];        // the editor again, waiting for F2
    EXPECT_EQ(back.visible_page, 0);
    EXPECT_EQ(back.border, 3);
    EXPECT_EQ(back.cursor_row, 13);
    EXPECT_EQ(back.cursor_column, 7);
    EXPECT_EQ(back.row(13), "   1. " + std::string(70, '_'));
    const Screen& writing = screens[4];
    EXPECT_EQ(writing.visible_page, 2);
    EXPECT_EQ(writing.row(4), "   WRITING HELP: keep it short");
    EXPECT_EQ(machine.display.text().cell(2, 4, 4).fg, 14);
    EXPECT_EQ(machine.display.text().cell(2, 4, 4).bg, 4);
    EXPECT_EQ(machine.display.text().cell(1, 1, 1).bg, 4);
    EXPECT_EQ(state.answer_text[1], padded("ok"));
    EXPECT_EQ(machine.display.visible_page(), 0);
}

// The concepts section was the second one, so the checklist is the third.
TEST_F(QuestionExerciseTest, ConceptsSectionIsNotTheChecklist) {
    set_up("0");
    keys("ok{Enter}{Enter}{Enter}n ");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(row(1), "CHECKLIST for Acme");
}

// help.dat and the reopened course text are found through file_prefix, not beside it.
TEST_F(QuestionExerciseTest, FilesAreOpenedThroughTheFilePrefix) {
    set_up("2");
    state.file_prefix = "UNIT\\";
    write_file("unit/help.dat", join({{"1", "2", "3"}, paired_section({"PREFIXED HELP"})}));
    write_file("unit/un1b.dat", question_text(14, false));
    keys("{F2}");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(row(4), "   PREFIXED HELP");
    EXPECT_EQ(machine.files.get(1).name(), "UNIT\\un1b.dat");
}

TEST_F(QuestionExerciseTest, F1DoesNothingWithoutConceptsPage) {
    set_up("2");
    keys("{F1}ab{Enter}");
    EXPECT_FALSE(run_exercise());
    for (const Screen& s : screens) EXPECT_EQ(s.visible_page, 0);
    EXPECT_EQ(state.answer_text[1], padded("ab"));
}

TEST_F(QuestionExerciseTest, BlankFirstLineBeepsAndStartsThePassAgain) {
    set_up("2");
    keys("{Enter}x{Enter}");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(screens[1].cursor_row, 13);  // line 1 again
    EXPECT_EQ(screens[1].row(14), "      " + std::string(70, '_'));
    EXPECT_EQ(machine.display.cursor_row(), 14);
    EXPECT_EQ(state.answer_text[1], padded("x"));
}

TEST_F(QuestionExerciseTest, BlankSecondQuestionStopsAndClearsToTheBottom) {
    set_up("2");
    state.colour_01 = 3;  // the field background, told apart from the screen's 1
    keys("q one{Enter}second line{Enter}{Enter}");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(row(13), "   1. q one");
    EXPECT_EQ(row(14), "      second line");
    for (int r : {16, 17, 19, 20, 21, 23, 24, 25}) EXPECT_EQ(row(r), "") << "row " << r;
    EXPECT_EQ(row(22), "      Would you like to make any changes?  (Y/N) _");
    EXPECT_EQ(bg_at(1, 1), 1);
    EXPECT_EQ(bg_at(13, 7), 3);
    EXPECT_EQ(bg_at(19, 1), 3);  // cleared in the field background
    EXPECT_EQ(bg_at(22, 7), 3);
    EXPECT_EQ(fg_at(22, 7), 15);
    EXPECT_EQ(state.answer_text[5], "");
}

struct ChangeCase {
    const char* name;
    std::string first_pass;
    std::vector<int> text_rows;        // rows that show their text when the change pass starts
    std::vector<int> underscore_rows;  // rows that show a new line's underscores
};

class QuestionChangeTest : public QuestionExerciseTest,
                           public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(QuestionChangeTest, ChangePassStartsFromTheStopLine) {
    const ChangeCase& c = GetParam();
    set_up("2");
    keys(c.first_pass + "Y");
    EXPECT_FALSE(run_exercise());
    const Screen& change = screens.back();  // line 1 of the change pass
    EXPECT_EQ(change.cursor_row, 13);
    EXPECT_EQ(change.row(22), "");
    EXPECT_EQ(change.row(23),
              std::string(78 - 41, ' ') + "Type your revised general topic question.");
    for (int r : c.text_rows) {
        EXPECT_NE(change.row(r).find_first_not_of(" 123."), std::string::npos) << "row " << r;
        EXPECT_EQ(change.row(r).find('_'), std::string::npos) << "row " << r;
    }
    for (int r : c.underscore_rows)
        EXPECT_TRUE(change.row(r).ends_with(std::string(70, '_'))) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(
    StopLines, QuestionChangeTest,
    ::testing::Values(ChangeCase{"stop0",
                                 "a1{Enter}a2{Enter}b1{Enter}b2{Enter}c1{Enter}c2{Enter}",
                                 {13, 14, 16, 17, 19, 20},
                                 {}},
                      ChangeCase{"stop3", "a1{Enter}a2{Enter}{Enter}", {13, 14}, {16, 17, 19, 20}},
                      ChangeCase{"stop5",
                                 "a1{Enter}a2{Enter}b1{Enter}b2{Enter}{Enter}",
                                 {13, 14, 16, 17},
                                 {19, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

// In the change pass the lines before the stop line keep their text; the stop line starts as
// underscores, and so does every line after it; no second offer is made.
TEST_F(QuestionExerciseTest, ChangePassKeepsEarlierLinesAndTakesNewOnes) {
    set_up("2");
    keys(
        "a1{Enter}a2{Enter}{Enter}y"
        "{Right*2}!{Enter}{Enter}"
        "b1{Enter}{Enter}{Enter}");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(state.answer_text[1], padded("a1!"));
    EXPECT_EQ(state.answer_text[2], padded("a2"));
    EXPECT_EQ(state.answer_text[3], padded("b1"));
    EXPECT_EQ(state.answer_text[4], kBlankLine);
    EXPECT_EQ(state.answer_text[5], kBlankLine);
    // Line 3 of the change pass started as underscores, not as its stored blanks.
    auto line3 = std::find_if(screens.begin() + 1, screens.end(), [](const Screen& s) {
        return s.cursor_row == 16 && !s.row(23).empty();
    });
    ASSERT_NE(line3, screens.end());
    EXPECT_EQ(line3->row(16), "   2. " + std::string(70, '_'));
    EXPECT_TRUE(row(25).ends_with("Press the space bar"));  // the checklist pause, no offer
    EXPECT_EQ(row(22), "");
}

TEST_F(QuestionExerciseTest, AllQuestionsFilledKeepEveryLineInRevise) {
    set_up("2");
    keys("a1{Enter}a2{Enter}b1{Enter}b2{Enter}c1{Enter}c2{Enter}y{Enter*5}{End}_{Enter}");
    EXPECT_FALSE(run_exercise());
    for (int line = 1; line <= 5; ++line)
        EXPECT_FALSE(state.answer_text[line].starts_with(" ")) << line;
    EXPECT_EQ(state.answer_text[6], padded("_2"));  // typed underscores stay in revise mode
}

TEST_F(QuestionExerciseTest, ChangeOfferIgnoresOtherKeysAndShowsCapital) {
    set_up("2");
    keys("a{Enter}{Enter}{Enter}x{F1}n");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(beeps(), 0);
    const Screen& offer = screens[screens.size() - 2];
    EXPECT_EQ(offer.row(22), "      Would you like to make any changes?  (Y/N) _");
    EXPECT_EQ(row(22), "");  // cleared after the letter
    EXPECT_TRUE(row(25).ends_with("Press the space bar"));
}

struct ItemRowsCase {
    int base_row;
    std::string arg3;
    std::vector<int> rows;
};

class QuestionItemRowsTest : public QuestionExerciseTest,
                             public ::testing::WithParamInterface<ItemRowsCase> {};

TEST_P(QuestionItemRowsTest, ItemsAreAskedAtTheirRows) {
    const ItemRowsCase& c = GetParam();
    set_up("2", c.base_row, c.arg3);
    keys("q{Enter}{Enter}{Enter}n " + std::string(c.rows.size(), 'y') + " ");
    ASSERT_TRUE(run_exercise());
    EXPECT_EQ(arrow_rows(), c.rows);
    EXPECT_EQ(state.next_step, c.rows.empty() ? 1 : 0);
    EXPECT_EQ(state.exercise_result, 2);
}

INSTANTIATE_TEST_SUITE_P(BaseRows, QuestionItemRowsTest,
                         ::testing::Values(ItemRowsCase{7, "", {6}}, ItemRowsCase{8, "", {6, 10}},
                                           ItemRowsCase{14, "", {6, 10, 13}},
                                           ItemRowsCase{14, "2", {6, 10}},
                                           ItemRowsCase{17, "", {6, 10, 13, 16}},
                                           ItemRowsCase{17, "2", {6, 10}}, ItemRowsCase{4, "", {}}),
                         [](const auto& info) {
                             return "b" + std::to_string(info.param.base_row) + "_arg3_" +
                                    (info.param.arg3.empty() ? std::string("none")
                                                             : info.param.arg3);
                         });

TEST_F(QuestionExerciseTest, ItemRefusesOtherKeysWithABeep) {
    set_up("2");
    keys("q{Enter}{Enter}{Enter}n {{^");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(beeps(), 2);
    const Screen& after_brace = screens[screens.size() - 1];
    EXPECT_EQ(after_brace.row(6),
              " " + kArrow + "  Is row 6 asked?");  // letter blanked, arrow stays
    EXPECT_EQ(state.char_code, '>');                // "^" lowered by 32 codes, then refused
}

TEST_F(QuestionExerciseTest, SmallLettersCountAsCapitals) {
    set_up("2");
    keys("q{Enter}{Enter}{Enter}n Yn");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(row(6), "  Y Is row 6 asked?");
    EXPECT_EQ(row(10), "  N Is row 10 asked?");
    EXPECT_EQ(fg_at(10, 3), 13);
}

// An N: the N feedback, the question typed again (a blank first line beeps, a blank second
// line ends the revision), checked again; a second N moves on with the Program Guide step.
TEST_F(QuestionExerciseTest, WeakQuestionIsRevisedOnceThenMovesOn) {
    set_up("2");
    state.exercise_mode = 1;
    state.exercise_result = 7;
    keys(
        "first try{Enter}{Enter}{Enter}n "
        "yny"
        "{Enter}better one{Enter}{Enter}"
        "yyn"
        " ");
    ASSERT_TRUE(run_exercise());
    EXPECT_EQ(beeps(), 1);

    auto revising = std::find_if(screens.begin(), screens.end(),
                                 [](const Screen& s) { return s.row(20).starts_with(" Not yet"); });
    ASSERT_NE(revising, screens.end());
    EXPECT_EQ(revising->row(17), "    " + std::string(70, '_'));
    EXPECT_EQ(revising->row(18), "    " + std::string(70, '_'));
    EXPECT_TRUE(revising->row(24).ends_with("F1 = Help on concepts, F2 = Help on writing"));
    EXPECT_EQ(revising->cursor_row, 17);
    EXPECT_EQ(revising->cursor_column, 5);

    // Asked again with the revised question, the earlier answers blanked.
    auto again = std::find_if(revising, screens.end(), [](const Screen& s) {
        return s.row(17) == "    better one" && s.row(6).find('Y') == std::string::npos;
    });
    ASSERT_NE(again, screens.end());
    EXPECT_EQ(again->row(20), "");

    const Screen& guide = screens.back();
    EXPECT_EQ(guide.row(24),
              std::string(78 - 45, ' ') + "Record this information in the Program Guide.");
    EXPECT_EQ(guide.row(20), "");  // no feedback after the second N

    EXPECT_EQ(state.answer_text[1], padded("better one"));
    EXPECT_EQ(state.answer_text[2], kBlankLine);
    EXPECT_EQ(state.exercise_result, 7);  // never set by a question that did not pass
    EXPECT_EQ(state.next_step, 1);        // the last answer was N
    EXPECT_EQ(row(24), "");
}

TEST_F(QuestionExerciseTest, RevisionThatPassesGetsAllYesFeedback) {
    set_up("2");
    keys(
        "old{Enter}{Enter}b{Enter}{Enter}{Enter}n "
        "nyy"
        "new{Enter}line two{Enter}"
        "yyy "
        "yyy ");
    ASSERT_TRUE(run_exercise());
    auto passed = std::find_if(screens.begin(), screens.end(), [](const Screen& s) {
        return s.row(18) == "    line two" && s.row(20) != "";
    });
    ASSERT_NE(passed, screens.end());
    EXPECT_EQ(passed->row(20), " All yes: well done.");
    EXPECT_EQ(passed->row(17), "    new");
    EXPECT_EQ(state.answer_text[1], padded("new"));
    EXPECT_EQ(state.answer_text[2], padded("line two"));
    EXPECT_EQ(state.answer_text[3], padded("b"));
    EXPECT_EQ(state.exercise_result, 2);
    EXPECT_EQ(state.next_step, 0);
    EXPECT_EQ(row(16), "    Question # 2");
    EXPECT_EQ(row(17), "    b");
}

TEST_F(QuestionExerciseTest, HandBackFollowsTheVeryLastAnswer) {
    set_up("2", 7);
    // Question 1 passes with Y; question 2 fails twice, the last answer is N.
    keys(
        "one{Enter}{Enter}two{Enter}{Enter}{Enter}n "
        "y "
        "ntwo again{Enter}{Enter}n");
    ASSERT_TRUE(run_exercise());
    EXPECT_EQ(state.exercise_result, 2);
    EXPECT_EQ(state.next_step, 1);
    EXPECT_EQ(state.answer_text[3], padded("two again"));
}

TEST_F(QuestionExerciseTest, PlainMonitorUsesBlackBackgrounds) {
    set_up("2");
    state.monitor_flag_2 = 1;
    keys("a{Enter}");
    EXPECT_FALSE(run_exercise());
    EXPECT_EQ(machine.display.border(), 0);
    EXPECT_EQ(bg_at(1, 1), 0);
    EXPECT_EQ(bg_at(13, 7), 0);
    EXPECT_FALSE(machine.display.colour_signal());
}

}  // namespace
}  // namespace writing_test
