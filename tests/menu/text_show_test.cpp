// `course text show --rule pages` and `--rule report`: the pages of the call phases menu and
// the sections of the sales call report, read by the programs' own readers; and the record
// ranges it refuses.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/authoring.h"
#include "tests/support/case_names.h"
#include "tests/support/lesson_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// A record as `text show` prints it: 40 characters, trailing blanks kept.
std::string rec(const std::string& text) { return text + std::string(40 - text.size(), ' '); }
// Spells out a run of blanks in the expected output, where the exact count matters and would be
// hard to read in a literal.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// One run of `text show` that must succeed. The records are numbered from 1 in the order listed,
// and those are the numbers the expected headings give.
struct ShowCase {
    const char* name;
    const char* rule;
    Lines records;
    std::optional<int> last;  // default: the end of the file
    std::string wrap;         // "C,W" or empty
    Lines substitutions;
    std::string expected;
    // Lets a failing case be reported by its name; without it the test library has no readable
    // form for the struct.
    friend std::ostream& operator<<(std::ostream& out, const ShowCase& c) { return out << c.name; }
};

class TextShowRule : public ::testing::TestWithParam<ShowCase> {};

// Writes the records to a file of its own, runs the command on it and compares the whole output,
// blanks and line ends included. The start of the range is left at the option's default.
TEST_P(TextShowRule, PrintsWhatTheProgramReads) {
    const ShowCase& c = GetParam();
    test_support::TempDir dir;
    driver::ShowOptions options;
    options.file = dir.write("UNIT1.DAT", test_support::records(c.records));
    options.rule = c.rule;
    options.last = c.last;
    // "1,39" becomes continuation 1 and width 39. The comma is required: without one, both halves
    // would be the whole string and both options would get the same number. An empty string leaves
    // both options at their defaults.
    if (!c.wrap.empty()) {
        options.continuation = std::stoi(c.wrap.substr(0, c.wrap.find(',')));
        options.width = std::stoi(c.wrap.substr(c.wrap.find(',') + 1));
    }
    // A placeholder's digit is an index into this list counted from 0, so &3 takes the fourth
    // entry; the empty strings in the cases only fill the places before it.
    options.substitutions = c.substitutions;
    std::ostringstream out, err;
    EXPECT_EQ(driver::text_show(options, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), c.expected);
}

// A page's last line is counted and printed but not shown, hence "2 lines, 1 shown"; the record
// that ends the page is not counted at all. In the re-wrapped case the first line is 30 characters
// long, and " Northwind" would make it 40, over the width of 39, so the name moves to the next
// line. There " reach." would again make 40.
INSTANTIATE_TEST_SUITE_P(
    Pages, TextShowRule,
    ::testing::Values(
        ShowCase{"pages end at a \">\" record and show all but their last line",
                 "pages",
                 {"*Welcome.", "*Four phases.", ">", " Menu", ">"},
                 {},
                 "",
                 {},
                 "-- page 1 at record 1: 2 lines, 1 shown\n" + rec("*Welcome.") + "\n" +
                     rec("*Four phases.") + "\n-- page 2 at record 4: 1 lines, 0 shown\n" +
                     rec(" Menu") + "\n"},
        ShowCase{
            "the record at the end of the range never becomes a line",
            "pages",
            {" one", " two", " three", " past the range"},
            3,
            "",
            {},
            "-- page 1 at record 1: 2 lines, 1 shown\n" + rec(" one") + "\n" + rec(" two") + "\n"},
        ShowCase{
            "a page that starts at its \">\" record is empty; \">\" inside a record is text",
            "pages",
            {">", " a>b", ">"},
            {},
            "",
            {},
            "-- page 1 at record 1: 0 lines, 0 shown\n-- page 2 at record 2: 1 lines, 0 shown\n" +
                rec(" a>b") + "\n"},
        // The blank last record, 40 characters, is split too: its carried blanks make an empty
        // last line, which the menu does not show.
        ShowCase{"the phase-two page as the menu re-wraps it",
                 "pages",
                 {" Ask &3 what the firm wants to reach.", "", ">"},
                 {},
                 "1,39",
                 {"", "", "", "the purchasing manager of Northwind"},
                 "-- page 1 at record 1: 5 lines, 4 shown\n"
                 " Ask the purchasing manager of\n"
                 " Northwind what the firm wants to\n"
                 " reach.\n" +
                     blanks(38) + "\n\n"}),
    test_support::CaseName());

// Entries that open with "<" are numbered, and the count starts again at 1 in each section. Eight
// blanks and the five characters of " 1.  " put the text in column 14, where plain entries and
// carried lines start too. The long entry breaks after "coming" because the line is then 71
// characters long and " year" would make it 76, one more than the 75 it is wrapped to.
INSTANTIATE_TEST_SUITE_P(
    Report, TextShowRule,
    ::testing::Values(
        ShowCase{"numbered and plain entries, an empty line, sections ended by \":\" and \">\"",
                 "report",
                 {"<First entry", " two.", "", " Plain", " entry.", ":", "<Again", " one.", ">"},
                 {},
                 "",
                 {},
                 "-- section at record 1: 3 lines\n" + blanks(8) + " 1.  First entry two.\n" +
                     blanks(74) + "\n" + blanks(13) + "Plain entry.\n" +
                     "-- section at record 7: 1 lines\n" + blanks(8) + " 1.  Again one.\n"},
        ShowCase{"a long entry carried to column 14",
                 "report",
                 {"<Ask about the plans that the buyer has",
                  " made for the coming year and for later.", ">"},
                 {},
                 "",
                 {},
                 "-- section at record 1: 2 lines\n" + blanks(8) +
                     " 1.  Ask about the plans that the buyer has made for the coming\n" +
                     blanks(12) + " year and for later.\n"},
        ShowCase{"placeholders put in place",
                 "report",
                 {" Call &0 at &5.", "", ">"},
                 {},
                 "",
                 {"Pat", "", "", "", "", "Northwind"},
                 "-- section at record 1: 1 lines\n" + blanks(13) + "Call Pat at Northwind.\n"},
        ShowCase{"the record at the end of the range is not read",
                 "report",
                 {"<Only", " entry.", " left out"},
                 {},
                 "",
                 {},
                 "-- section at record 1: 1 lines\n" + blanks(8) + " 1.  Only entry.\n"}),
    test_support::CaseName());

// One run that must be refused. The message is only a part of the expected error text. `from`
// stands last with a default, so that the cases that start at record 1 can leave it out.
struct ErrorCase {
    const char* rule;
    Lines records;
    std::optional<int> last;
    const char* message;
    int from = 1;
    friend std::ostream& operator<<(std::ostream& out, const ErrorCase& c) {
        return out << c.rule << ": " << c.message;
    }
};

class TextShowError : public ::testing::TestWithParam<ErrorCase> {};

// Expects exit status 1 and looks for the message anywhere in the error stream; what went to the
// normal output is not checked.
TEST_P(TextShowError, SaysWhatIsWrongAndWhere) {
    const ErrorCase& c = GetParam();
    test_support::TempDir dir;
    driver::ShowOptions options;
    options.file = dir.write("UNIT1.DAT", test_support::records(c.records));
    options.rule = c.rule;
    options.last = c.last;
    options.from = c.from;
    std::ostringstream out, err;
    EXPECT_EQ(driver::text_show(options, out, err), 1);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
}

// Makes a file of equal records with no ">" or ":" among them, so that nothing ends the page or
// section before it grows past the limit of 85 lines.
Lines many(std::size_t count, const std::string& record) { return Lines(count, record); }

// In the first case the range runs to record 9 but the file has three, so the error names record
// 4, the first one lacking. The two cases with --from 3 give the same input and check two separate
// parts of the error text. In the last case the file is long enough, and the order of the two ends
// alone is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextShowError,
    ::testing::Values(
        ErrorCase{"report", {"<Entry", " one", " two"}, 9, "record 4 lies past the end of"},
        // 50 blank records are 50 lines of 80 blanks, which the re-wrap to 75 turns into 100.
        ErrorCase{"report", many(50, ""), {}, "more than 85 lines"},
        ErrorCase{"report",
                  many(180, " x"),
                  {},
                  "the report section that starts at record 1 needs more than 85 lines"},
        ErrorCase{
            "pages", many(90, " x"), {}, "the page that starts at record 1 has more than 85 lines"},
        ErrorCase{"trimmed", {"a", "b"}, {}, "--from 3 is past the end of", 3},
        ErrorCase{"trimmed", {"a", "b"}, {}, ", which has 2 records", 3},
        ErrorCase{"trimmed", {"a", "b", "c"}, 1, "--last 1 comes before --from 2", 2}),
    test_support::CaseName());

}  // namespace
