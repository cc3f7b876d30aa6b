// The answer editor on its own: key sequences and the line and cursor column they leave.
#include "modules/question_exercise/answer_editor.h"

#include <cctype>
#include <string>

#include "tests/writing/writing_fixture.h"

namespace writing_test {
namespace {

using modules::writing::AnswerEditorSetup;
using modules::writing::AnswerField;
using modules::writing::edit_answer_field;
using modules::writing::RevisePass;
using modules::writing::ReviseRule;

// One run of the editor on a single line: the setup, the keys and what must be left at the end.
// The name is turned into a test name, so two names must still differ once their other characters
// have become underscores.
struct EditorCase {
    const char* name;
    AnswerField field;
    std::string_view allowed;
    bool revise;
    // Matters in revise mode; otherwise the field starts as underscores.
    std::string stored;
    // Names in braces are special keys, "*n" repeats one n times, and "{{}" types an opening
    // brace.
    std::string keys;    // ends with the Enter that finishes the line
    std::string result;  // padded with blanks to the field width
    int cursor_column;   // where the cursor stood when Enter was read
    int beeps;
};

// The members are row, first column and width, so the last column is first + width - 1.
constexpr AnswerField kSmall{10, 5, 8};      // columns 5 to 12
constexpr AnswerField kQuestion{13, 7, 70};  // columns 7 to 76
constexpr std::string_view kQ = modules::writing::kQuestionCharacters;
constexpr std::string_view kI = modules::writing::kIntroductionCharacters;

// The cursor never leaves the field. After eight characters it stays in column 12, so "ij" typed
// on top of "abcdefgh" gives "abcdefgj", and seven Lefts from there reach column 5. Tab goes to
// the next multiple of 8: from column 7 the stops are 8, 16 and so on to 72, which takes nine
// Tabs, and the tenth ends at 76. A new line is filled with underscores that come back as blanks,
// typed ones included, so "a_b" returns "a b". A revised line is filled with blanks instead, so a
// typed underscore is kept.
const EditorCase kCases[] = {
    {"typing overwrites and moves right", kSmall, kQ, false, "", "abc{Enter}", "abc", 8, 0},
    {"overwrite in the middle", kSmall, kQ, false, "", "abc{Left*2}X{Enter}", "aXc", 7, 0},
    {"insert in the middle", kSmall, kQ, false, "", "abc{Left*2}{Ins}X{Enter}", "aXbc", 7, 0},
    {"Ins twice is overwrite again", kSmall, kQ, false, "", "abc{Left*2}{Ins}{Ins}X{Enter}", "aXc",
     7, 0},
    {"overwrite at the last column keeps replacing it", kSmall, kQ, false, "", "abcdefghij{Enter}",
     "abcdefgj", 12, 0},
    {"insert at the last column lands there", kSmall, kQ, false, "", "abcdefgh{Ins}Z{Enter}",
     "abcdefgZ", 12, 0},
    {"insert into a full line drops its last character", kSmall, kQ, false, "",
     "abcdefgh{Left*7}{Ins}X{Enter}", "Xabcdefg", 6, 0},
    {"Backspace in the first column beeps and changes nothing", kSmall, kQ, false, "",
     "{Backspace}a{Enter}", "a", 6, 1},
    {"Backspace removes the character before the cursor", kSmall, kQ, false, "",
     "abc{Backspace}{Enter}", "ab", 7, 0},
    {"Backspace in the middle pulls the rest left", kSmall, kQ, false, "",
     "abcd{Left*2}{Backspace}{Enter}", "acd", 6, 0},
    {"Del at the last column removes the last character", kSmall, kQ, false, "",
     "abcdefgh{Del}{Enter}", "abcdefg", 12, 0},
    {"Del pulls underscores in from the right", kSmall, kQ, false, "", "abc{Left*3}{Del}{Enter}",
     "bc", 5, 0},
    {"Left stops at the first column, Right at the last", kSmall, kQ, false, "",
     "{Left*3}a{Right*20}b{Enter}", "a      b", 12, 0},
    {"a line left as underscores comes back as blanks", kSmall, kQ, false, "", "{Enter}", "", 5, 0},
    {"typed underscores become blanks on a new line", kSmall, kQ, false, "", "a_b{Enter}", "a b", 8,
     0},
    {"revise mode starts from the stored text", kSmall, kQ, true, "hello", "{Right*5}!{Enter}",
     "hello!", 11, 0},
    {"revise mode cuts a longer stored text", kSmall, kQ, true, "abcdefghijk", "{Enter}",
     "abcdefgh", 5, 0},
    {"revise mode pulls in blanks and keeps typed underscores", kSmall, kQ, true, "hello",
     "{Del}{Right*4}_{Enter}", "ello_", 10, 0},
    {"Tab from column 7 goes to 8", kQuestion, kQ, false, "", "{Tab}{Enter}", "", 8, 0},
    {"Tab from column 8 goes to 16", kQuestion, kQ, false, "", "{Tab*2}x{Enter}", "         x", 17,
     0},
    {"Tab from column 70 goes to 72", kQuestion, kQ, false, "", "{Right*63}{Tab}{Enter}", "", 72,
     0},
    {"Tab from 72 stops at the last column 76", kQuestion, kQ, false, "", "{Tab*10}{Enter}", "", 76,
     0},
    {"other keys do nothing and make no sound", kSmall, kQ, false, "",
     "{Up}{Down}{Home}{End}{PgUp}{PgDn}{F3}{F10}{Esc}a{Enter}", "a", 6, 0},
    {"the question set refuses | and backslash", kSmall, kQ, false, "", "|\\x{Enter}", "x", 6, 0},
    {"the introduction set takes | and backslash", kSmall, kI, false, "", "|\\x{Enter}", "|\\x", 8,
     0},
    {"both sets take the double quote, & and braces", kSmall, kQ, false, "", "\"&{{}{Enter}",
     "\"&{}", 9, 0},
    {"the introduction set takes them too", kSmall, kI, false, "", "\"&{{}{Enter}", "\"&{}", 9, 0},
    {"characters outside the set are dropped", kSmall, kQ, false, "", "é§a{Enter}", "a", 6, 0},
};

class AnswerEditorTest : public WritingTest, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(AnswerEditorTest, KeysGiveLineAndCursor) {
    const EditorCase& c = GetParam();
    AnswerEditorSetup setup;
    setup.foreground = 15;
    setup.background = 1;
    setup.allowed = c.allowed;
    setup.revise_rule = ReviseRule::off_at_resume_line;
    RevisePass pass{c.revise, 0};
    // The keys are queued first because the editor reads them until Enter before it returns.
    keys(c.keys);
    const std::string line = edit_answer_field(lesson, setup, c.field, 1, pass, c.stored);
    std::string expected = c.result;
    // The editor returns the full field width, so the short result in the table is padded: "abc"
    // becomes "abc" and five blanks.
    expected.resize(static_cast<std::size_t>(c.field.width), ' ');
    EXPECT_EQ(line, expected);
    // Stops the test here if no screen was recorded, since back() on an empty list is undefined.
    ASSERT_FALSE(screens.empty());
    // The last recorded screen is the one from the wait for Enter, so it holds the final cursor
    // position.
    EXPECT_EQ(screens.back().cursor_column, c.cursor_column);
    EXPECT_EQ(screens.back().cursor_row, c.field.row);
    EXPECT_EQ(beeps(), c.beeps);
}

// GoogleTest accepts just letters, digits and underscores in test names, so other characters are
// replaced.
INSTANTIATE_TEST_SUITE_P(Keys, AnswerEditorTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The screen shows the line as typed, underscores included, in the field colours; the
// cursor is an underline in overwrite mode and a block in insert mode.
class AnswerEditorScreenTest : public WritingTest {};

TEST_F(AnswerEditorScreenTest, ScreenShowsLineAsTypedWithCursorShape) {
    AnswerEditorSetup setup;
    setup.foreground = 15;
    setup.background = 1;
    setup.allowed = kQ;
    RevisePass pass;
    // Starts at a value no cursor has, so the check at the end fails if the hook never sees the
    // awaited moment.
    int first_line_in_insert = -1;
    machine.set_key_wait_hook([&](const pc::Machine& m) {
        // One key remaining means that Enter is next and Ins has been handled, so the cursor has
        // its insert shape. Once the editor returns, the line is finished and this could not be
        // seen.
        if (m.key_script().remaining() == 1) first_line_in_insert = m.display.cursor_first_line();
    });
    keys("a_{Ins}{Enter}");
    const std::string line = edit_answer_field(lesson, setup, kSmall, 1, pass, "");
    EXPECT_EQ(line, "a       ");
    // The "a", the typed underscore and six fill underscores make up the eight columns. The
    // returned line above has blanks in their place.
    EXPECT_EQ(row(10), "    a_______");
    EXPECT_EQ(fg_at(10, 5), 15);
    EXPECT_EQ(bg_at(10, 5), 1);
    // Column 12 was never typed in, so this shows that the field colours cover the whole width.
    EXPECT_EQ(bg_at(10, 12), 1);
    EXPECT_EQ(first_line_in_insert, 1);
}

// The revise rules of the two exercises, as a table of line index, resume line and the
// revise mode before and after the line starts.
TEST(ReviseRule, QuestionAndIntroductionRules) {
    // One line start: the flag before, the line index and resume line, and the flag the editor
    // must leave in the pass.
    struct Case {
        ReviseRule rule;
        bool revise_before;
        int line;
        int resume;
        bool revise_after;
    };
    const Case cases[] = {
        {ReviseRule::off_at_resume_line, true, 2, 3, true},
        {ReviseRule::off_at_resume_line, true, 3, 3, false},
        {ReviseRule::off_at_resume_line, true, 4, 3, true},  // only at the resume line itself
        {ReviseRule::off_at_resume_line, false, 3, 3, false},
        {ReviseRule::off_at_resume_line, true, 6, 0, true},
        {ReviseRule::off_from_resume_line_zero_keeps, true, 2, 3, true},
        {ReviseRule::off_from_resume_line_zero_keeps, true, 3, 3, false},
        {ReviseRule::off_from_resume_line_zero_keeps, true, 4, 3, false},
        {ReviseRule::off_from_resume_line_zero_keeps, false, 1, 99, false},
        {ReviseRule::off_from_resume_line_zero_keeps, false, 1, 0, true},
        {ReviseRule::off_from_resume_line_zero_keeps, true, 6, 0, true},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the keys and the screen of one case out of the next.
        test_support::LessonFixture f;
        AnswerEditorSetup setup;
        setup.allowed = kQ;
        setup.revise_rule = c.rule;
        RevisePass pass{c.revise_before, c.resume};
        f.keys("{Enter}");
        // The editor applies the rule to pass itself, so the flag is read back from it below.
        edit_answer_field(f.lesson, setup, kSmall, c.line, pass, "kept");
        EXPECT_EQ(pass.revise, c.revise_after) << "line " << c.line << " resume " << c.resume;
        // The screen must agree with the flag: in revise mode the stored text appears, otherwise
        // it is ignored and eight underscores stand in the field. The four blanks in front are
        // columns 1 to 4.
        EXPECT_EQ(f.row(10), c.revise_after ? "    kept" : "    ________") << "line " << c.line;
    }
}

}  // namespace
}  // namespace writing_test
