// Reading sections of course text, putting placeholders in place and re-wrapping lines.
#include "frame/course_text.h"

#include <gtest/gtest.h>

#include "platform/pc/errors.h"
#include "tests/support/case_names.h"
#include "tests/support/lesson_fixture.h"

namespace {

using test_support::LessonFixture;

// Gives a text the 40-character width of a record; anything longer is cut to 40.
std::string pad(std::string s) {
    s.resize(40, ' ');
    return s;
}

// Slot 0 of text_lines is skipped because lines are numbered from 1. Slots beyond text_line_count
// are left out, so leftovers there go unnoticed.
std::vector<std::string> lines_of(const frame::CourseState& s) {
    return std::vector<std::string>(s.text_lines.begin() + 1,
                                    s.text_lines.begin() + 1 + static_cast<int>(s.text_line_count));
}

using SectionFixture = LessonFixture;

// Records are taken in pairs. Records 1 and 2 give the first line, with the blanks after
// "questions" gone and the second half padded to 40; 3 and 4 give "x" and 40 blanks. Record 5 is
// the terminator, and the pointer ends one past it, at 6.
TEST(ReadSectionTrimmed, GluesTheSecondRecordToTheTrimmedFirst) {
    SectionFixture f;
    f.text({"Ask open questions   ", "that start with how.", "x", "", ">", "next"}, 1, 6);
    int pointer = 1;
    frame::read_section_trimmed(f.lesson, pointer);
    EXPECT_EQ(lines_of(f.state),
              (std::vector<std::string>{"Ask open questions" + pad("that start with how."),
                                        "x" + pad("")}));
    EXPECT_EQ(pointer, 6);
}

// Record 2 is the second half of a pair, so its ">" is plain text. Record 3 opens the next pair
// and ends the section, leaving the pointer at 4.
TEST(ReadSectionTrimmed, OnlyTheFirstRecordOfAPairEndsTheSection) {
    SectionFixture f;
    f.text({"one", ">not an end", ">", "after"}, 1, 4);
    int pointer = 1;
    frame::read_section_trimmed(f.lesson, pointer);
    EXPECT_EQ(lines_of(f.state), (std::vector<std::string>{"one" + pad(">not an end")}));
    EXPECT_EQ(pointer, 4);
}

// Trimming cannot tell padding from a blank that belongs to the text, so the "b" follows the 39
// letters directly and two words would run together.
TEST(ReadSectionTrimmed, ABlankAtPosition40IsLost) {
    SectionFixture f;
    f.text({std::string(39, 'a') + " ", "b", ">"}, 1, 3);
    int pointer = 1;
    frame::read_section_trimmed(f.lesson, pointer);
    EXPECT_EQ(f.state.text_lines[1], std::string(39, 'a') + pad("b"));
}

// Here the first half keeps its padding, so the line is 80 characters long and the second record
// starts at position 41.
TEST(ReadSectionPaired, KeepsBothRecordsWhole) {
    SectionFixture f;
    f.text({"left", "right", ">"}, 1, 3);
    int pointer = 1;
    frame::read_section_paired(f.lesson, pointer);
    EXPECT_EQ(lines_of(f.state), (std::vector<std::string>{pad("left") + pad("right")}));
}

TEST(PairRules, TerminatorFirstGivesNoLinesAndStepsOverIt) {
    SectionFixture f;
    f.text({">", "a", "b"}, 1, 3);
    int pointer = 1;
    frame::read_section_trimmed(f.lesson, pointer);
    EXPECT_EQ(f.state.text_line_count, 0);
    EXPECT_EQ(pointer, 2);
}

// The pointer goes 1, 3, 5 and then moves one more to 6, the same place it would reach had record
// 5 been a terminator.
TEST(PairRules, ThePairStartingAtTheLastRecordIsNotRead) {
    // Records 1-2 and 3-4 make lines; a pair starting at record 5 = text_last_record does not.
    SectionFixture f;
    f.text({"a", "b", "c", "d", "e", "f"}, 1, 5);
    int pointer = 1;
    frame::read_section_trimmed(f.lesson, pointer);
    EXPECT_EQ(f.state.text_line_count, 2);
    EXPECT_EQ(pointer, 6);
}

// After the pair 1-2 the pointer is past the last record, which ends the section before record 3
// is asked for.
TEST(PairRules, LastRecordOfTheFileEndsAPairWithoutReadingPastTheEnd) {
    SectionFixture f;
    f.text({"a", "b"}, 1, 2);
    int pointer = 1;
    frame::read_section_trimmed(f.lesson, pointer);
    EXPECT_EQ(lines_of(f.state), (std::vector<std::string>{"a" + pad("b")}));
}

// Dropping the first of 40 characters leaves 39 per record, so a full line has 78. The blank
// record 2 does not count as a half, and ">end" supplies one before it ends the section. Four
// halves make two lines, and the even count adds an empty third.
TEST(ReadSectionMarked, DropsFirstCharactersSkipsBlanksAndReadsTheTerminator) {
    SectionFixture f;
    f.text({"-first half", "", "-second half", "-third", ">end", "after"}, 1, 6);
    int pointer = 1;
    frame::read_section_marked(f.lesson, pointer);
    EXPECT_EQ(lines_of(f.state),
              (std::vector<std::string>{
                  pad("first half").substr(0, 39) + pad("second half").substr(0, 39),
                  pad("third").substr(0, 39) + pad("end").substr(0, 39), ""}));
    EXPECT_EQ(pointer, 6);
}

// The pair readers would move to 2 here. This one stays at 1, so calling it again with the same
// pointer reads the same terminator again.
TEST(ReadSectionMarked, TerminatorAtTheStartGivesOneEmptyLineAndKeepsThePointer) {
    SectionFixture f;
    f.text({">", "x"}, 1, 2);
    int pointer = 1;
    frame::read_section_marked(f.lesson, pointer);
    EXPECT_EQ(lines_of(f.state), (std::vector<std::string>{""}));
    EXPECT_EQ(pointer, 1);
}

// Unlike the pair readers, which stop at the last record when a pair would start there, this one
// still takes record 2. It leaves record 3 alone and points to it.
TEST(ReadSectionMarked, ReadsTheLastRecordItself) {
    SectionFixture f;
    f.text({"-a", "-b", "-c"}, 1, 2);
    int pointer = 1;
    frame::read_section_marked(f.lesson, pointer);
    EXPECT_EQ(f.state.text_line_count, 2);  // "a...b...", then the empty line after an even count
    EXPECT_EQ(pointer, 3);
}

// 200 records would make 100 lines. The first 85 use up records 1 to 170, so the limit is hit well
// before the terminator at 201.
TEST(SectionReaders, MoreThan85LinesIsAClearError) {
    SectionFixture f;
    std::vector<std::string> records(200, "text");
    records.push_back(">");
    f.text(records, 1, 201);
    int pointer = 1;
    try {
        frame::read_section_trimmed(f.lesson, pointer);
        FAIL() << "no error";
    } catch (const pc::CourseDataError& error) {
        EXPECT_NE(std::string(error.what()).find("TEST.DAT"), std::string::npos) << error.what();
        // The message gives the record where the section began. The blank after the 1 keeps a
        // number such as 171 from matching.
        EXPECT_NE(std::string(error.what()).find("record 1 "), std::string::npos) << error.what();
    }
}

// The section claims to run to record 9 while the file has 2. Records 1 and 2 form a line, and the
// next pair asks for record 3.
TEST(SectionReaders, ARecordPastTheEndOfTheFileIsAClearError) {
    SectionFixture f;
    f.text({"a", "b"}, 1, 9);
    int pointer = 1;
    try {
        frame::read_section_trimmed(f.lesson, pointer);
        FAIL() << "no error";
    } catch (const pc::CourseDataError& error) {
        EXPECT_NE(std::string(error.what()).find("record 3 is past the end"), std::string::npos)
            << error.what();
    }
}

struct SubstitutionCase {
    const char* name;
    const char* line;
    const char* expected;
};

class Substitution : public ::testing::TestWithParam<SubstitutionCase> {};

// Substitution 9 is left unset, so "&9" vanishes from its line. Substitution 4 holds a placeholder
// itself: "&4!" becomes "&3 and &x!", and the "&3" now opening the line is not replaced in turn.
// Since one digit is read, "&12" gives substitution 1 followed by a 2.
TEST_P(Substitution, ReplacesAmpersandAndDigit) {
    frame::CourseState s;
    s.substitutions[1] = "Dana";
    s.substitutions[3] = "she";
    s.substitutions[4] = "&3 and &x";
    s.text_lines[1] = GetParam().line;
    s.text_line_count = 1;
    frame::substitute_placeholders(s);
    EXPECT_EQ(s.text_lines[1], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Placeholders, Substitution,
    ::testing::Values(
        SubstitutionCase{"placeholder_3", "Then &3 asks", "Then she asks"},
        SubstitutionCase{"no_digit_after_the_ampersand", "&x stays", "&x stays"},
        SubstitutionCase{"ampersand_at_the_end", "ends with &", "ends with &"},
        SubstitutionCase{"one_digit_only", "&12 is one then 2", "Dana2 is one then 2"},
        SubstitutionCase{"ampersand_before_a_placeholder", "&&1", "&Dana"},
        SubstitutionCase{"placeholders_in_the_inserted_text", "&4!",
                         "&3 and &x!"},  // the search goes on inside the inserted text
        SubstitutionCase{"empty_substitution", "&9 empty", " empty"}),
    test_support::CaseName());

struct WrapCase {
    const char* name;
    std::vector<std::string> lines;
    int c, w;
    std::vector<std::string> expected;
};

class Rewrap : public ::testing::TestWithParam<WrapCase> {};

// Lines go in from slot 1, and the count must match the slots filled, as it sets how many of them
// take part.
TEST_P(Rewrap, FitsLinesToTheWidth) {
    frame::CourseState s;
    const auto& p = GetParam();
    for (std::size_t i = 0; i < p.lines.size(); ++i) s.text_lines[i + 1] = p.lines[i];
    s.text_line_count = static_cast<float>(p.lines.size());
    frame::rewrap_text_lines(s, p.c, p.w);
    EXPECT_EQ(lines_of(s), p.expected);
}

// A break is looked for within the width itself. With width 8, " ccc ddd" would just fit, but more
// text follows and the last blank inside the 8 characters stands before "ddd", so " ccc" goes out
// alone. Code 229 also allows a break, but it is kept and opens the next line without an indent.
// In new strings, do not put a hex digit right after such an escape, or it is read as part of the
// code.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rewrap,
    ::testing::Values(
        WrapCase{"exactly_w_not_split", {"abcd efghi   "}, 1, 10, {"abcd efghi"}},
        WrapCase{"trailing_blanks_trimmed_then_fits", {"abcdefghij    "}, 1, 10, {"abcdefghij"}},
        WrapCase{"blank_at_w_splits_there", {"abcdefghi k"}, 1, 10, {"abcdefghi", " k"}},
        WrapCase{"hard_cut_without_break", {"abcdefghijklm"}, 1, 10, {"abcdefghij", " klm"}},
        WrapCase{
            "continuation_column_indents", {"aaaa bbbb cccc"}, 3, 10, {"aaaa bbbb", "   cccc"}},
        WrapCase{"joins_next_nonblank_with_a_blank",
                 {"one two three", "four"},
                 1,
                 11,
                 {"one two", " three four"}},
        WrapCase{"joins_next_single_blank_directly",
                 {"one two three", " four"},
                 1,
                 11,
                 {"one two", " three four"}},
        WrapCase{"new_line_before_two_blanks",
                 {"one two three", "  four"},
                 1,
                 11,
                 {"one two", " three", "  four"}},
        WrapCase{"carried_text_wraps_again",
                 {"aaa bbb ccc ddd eee", "x"},
                 1,
                 8,
                 {"aaa bbb", " ccc", " ddd", " eee x"}},
        WrapCase{"marker_code_is_a_break", {"abcdefg\xe5hijk"}, 1, 10, {"abcdefg", "\xe5hijk"}},
        WrapCase{"code_228_is_not_a_break", {"abcdefg\xe4hijk"}, 1, 10, {"abcdefg\xe4hi", " jk"}},
        WrapCase{"all_blank_line_kept", {"     "}, 1, 10, {"     "}}),
    [](const auto& info) { return std::string(info.param.name); });

// Column 0 switches off both steps, so even "&1" stays, and the same state can then serve the
// second call. There "Dana " and 100 letters break at the blank. The rest has no blank but its own
// indent, so it is cut into 76 and 24 letters.
TEST(SubstituteAndRewrap, ZeroContinuationColumnLeavesLinesAsRead) {
    frame::CourseState s;
    s.substitutions[1] = "Dana";
    s.text_lines[1] = "&1 " + std::string(100, 'x');
    s.text_line_count = 1;
    frame::substitute_and_rewrap(s, 0, 10);
    EXPECT_EQ(s.text_lines[1], "&1 " + std::string(100, 'x'));
    EXPECT_EQ(s.text_line_count, 1);
    frame::substitute_and_rewrap(s, 1, 77);
    EXPECT_EQ(s.text_lines[1], "Dana");
    EXPECT_EQ(s.text_lines[2],
              " " + std::string(76, 'x'));  // no break after column 1: cut hard at 77
    EXPECT_EQ(s.text_lines[3], " " + std::string(24, 'x'));
}

// Starting at column 6, a line has room for 74 characters up to column 79, so 90 are cut to 74.
// The row moves from 3 to 5, one for each line. A leading ">" does not end anything at this stage,
// and code 229 appears as the sigma of code page 437.
TEST(PrintTextLines, PrintsEachLineCutAndCountsRows) {
    LessonFixture f;
    f.state.text_lines[1] = std::string(90, 'a');
    f.state.text_lines[2] = "> and \xe5 as they are";
    f.state.text_line_count = 2;
    int row = 3;
    frame::print_text_lines(f.lesson, row, 6);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(f.row(3), "     " + std::string(74, 'a'));
    EXPECT_EQ(f.row(4), "     > and σ as they are");
    EXPECT_FALSE(f.machine.display.cursor_visible());
}

}  // namespace
