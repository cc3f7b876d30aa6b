// The sales call report: the printed byte stream of each report kind against streams built
// here from the layout rules, the printer failures with the screen version and its pauses,
// other errors with their two-line report, and the hand-back values.
#include "modules/sales_call_report/sales_call_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/errors.h"
#include "platform/pc/printer.h"
#include "platform/pc/text_snapshot.h"
#include "platform/printers/printer_option.h"
#include "platform/printers/sinks.h"
#include "tests/support/lesson_fixture.h"

namespace {

using test_support::LessonFixture;
using Lines = std::vector<std::string>;

// Runs the report module on a prepared lesson state and compares the bytes the printer received,
// or the screens seen at the key waits, with text built here. The Report fixture fills in a
// question report with default answers and sections, which the tests then alter before
// run_report(). A working printer gets a cover page and one body. A failing or absent printer
// leads to the screen version with its pauses, and other errors to two lines on the current
// screen. A test that runs the module again calls reset() first, as printed bytes and recorded
// screens would otherwise mix.
const std::string kCrLf = "\r\n";
// Two literals, because F is a hexadecimal digit and would be read as part of the \x escape.
const std::string kEscF =
    "\x1b"
    "F";
const std::string kTitle = "PLANNING YOUR SALES CALLS";  // 25 characters, four words
// After 14 blanks the letters of a word stand one blank apart and the words two: 15 + 7 + 9 + 9
// characters and three gaps of two make 46, so the line has 60.
const std::string kSpelledTitle = "              P L A N N I N G  Y O U R  S A L E S  C A L L S";
const std::string kPrompt = "Press the space bar to continue";
constexpr int kColour15 = 14;  // the course's normal text colour, told apart from the report's 15

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// ESC "F" on a line of its own, then the lines, each with its line end.
std::string line_block(const Lines& lines) {
    std::string out = kEscF + kCrLf;
    for (const auto& line : lines) out += line + kCrLf;
    return out;
}

// Everything after the cover page, in the order the report sends it.
std::string report_body(const Lines& first, const Lines& items, const Lines& second) {
    // An empty line follows the first section and the items, but the second section is followed
    // directly by the form feed. A section without lines still sends its ESC "F" line.
    return kEscF + kSpelledTitle + kCrLf + line_block(first) + kCrLf + line_block(items) + kCrLf +
           line_block(second) + "\f";
}

// Two simple sections and a third for the screen version.
const Lines kSections = {
    "<Open with the buyer's name",       // 1  numbered entry, first part
    " and your purpose.",                // 2  its second part
    ">",                                 // 3  end of the first section
    " Record your questions in the",     // 4  plain entry
    " Program Guide.",                   // 5
    ":",                                 // 6  end of the second section
    "<Compare them with the checklist",  // 7
    " on page 12.",                      // 8
    ">",                                 // 9
    " ",                                 // 10 the last record of the range
};
// The two records of an entry are joined into one line. A numbered entry has 8 blanks and 5
// characters for the number, a plain one 13 blanks in place of its own leading blank, so both
// texts start at column 14.
const std::string kFirstLine = blanks(8) + " 1.  Open with the buyer's name and your purpose.";
const std::string kSecondLine = blanks(13) + "Record your questions in the Program Guide.";
// Numbering starts again at 1 in this section.
const std::string kThirdLine = blanks(8) + " 1.  Compare them with the checklist on page 12.";

struct Report : ::testing::Test, LessonFixture {
    Report() {
        state.handback_code = 3;
        state.pause_code = 1;
        state.prompt_texts[1] = kPrompt;
        state.colour_15 = kColour15;
        state.case_text_4 = "Pat";
        state.case_text_5 = "Bradley";
        state.case_text_6 = "Northwind Traders";
        // "2" asks for the question report, and the "1" below for a screen version of two screens
        // instead of three.
        state.module_arg1 = "2";
        state.module_arg2 = "1";
        state.prompt_position = "2510";
        // Odd indexes hold the questions and the even index after each holds its second line.
        // Index 4 stays blank, so the second question has no second line.
        state.answer_text[1] = "What are your goals?";
        state.answer_text[2] = "For this year?";
        state.answer_text[3] = "Who decides?";
        state.answer_text[5] = "How do you buy?";
        state.answer_text[6] = "Today?";
        lesson.course_title = kTitle;
        text(kSections);
        // A known start value: the colour is 3 after a printed report and must still be 1 after a
        // failed one.
        machine.display.poke(static_cast<int>(state.text_colour_address), 1);
        // The display is copied at each wait, since the report goes on to overwrite it.
        machine.set_key_wait_hook([this](const pc::Machine& m) { screens.push_back(m.display); });
    }

    void printer(const std::string& sink) {
        machine.printer.set_sink(
            printers::make_printer_sink(printers::parse_printer_sink(sink), "unused"));
    }
    std::string run_report() { return run(modules::sales_call_report); }
    // Ready for another run in the same test: a fresh printer, no start-up wait, no screens.
    void reset(const std::string& sink = "") {
        // Only the printer, the step and the recorded screens start afresh. Arguments, answers,
        // records and colours stay as the test or the last run left them.
        machine.printer = pc::Printer();
        if (!sink.empty()) printer(sink);
        state.next_step = 0;
        screens.clear();
    }
    const std::string& printed() const { return machine.printer.printed(); }
    // The first form feed ends the cover page, so the body starts right after it. If none was
    // printed, npos + 1 is 0 and the whole stream is returned.
    std::string printed_body() const { return printed().substr(printed().find('\f') + 1); }

    std::vector<pc::Display> screens;  // the screen at every key wait
};

// The question items of the default answers.
const Lines kQuestionItems = {
    blanks(75),
    blanks(75),
    blanks(75),
    " 1. What are your goals?",
    "    For this year?",
    blanks(75),
    blanks(75),
    " 2. Who decides?",
    " ",
    blanks(75),
    " 3. How do you buy?",
    "    Today?",
    blanks(75),
    blanks(75),
};

TEST_F(Report, PrintsCoverPageTitleSectionsAndQuestionsAsOneByteStream) {
    // Step 3 makes the report wait for a key before it prints; the single space below ends that
    // wait.
    state.next_step = 3;
    state.prompt_text = "Space";
    keys(" ");
    EXPECT_EQ(run_report(), "course_driver");

    const std::string margin = blanks(16);
    const std::string border = "* * * * * * * * * * * * * * * * * * * * * * * *";
    const std::string empty_box = margin + "*" + blanks(45) + "*";
    std::string cover;
    for (int i = 0; i < 23; ++i) cover += kCrLf;
    cover += margin + border + kCrLf + empty_box + kCrLf + empty_box + kCrLf;
    cover += margin + "*      PLANNING YOUR SALES CALLS REPORT       *" + kCrLf;
    cover += empty_box + kCrLf + empty_box + kCrLf;
    cover +=
        margin + "*" + blanks(16) + "Pat Bradley" + blanks(18) + "*" + kCrLf;  // positions 17-27
    cover += empty_box + kCrLf;
    cover += margin + "*" + blanks(13) + "Northwind Traders" + blanks(15) + "*" +
             kCrLf;  // (45 - 17) / 2 = 14
    cover += empty_box + kCrLf + empty_box + kCrLf + margin + border + kCrLf + "\f";

    const std::string expected = cover + report_body({kFirstLine}, kQuestionItems, {kSecondLine});
    // The whole stream is compared, not searched, so one byte too many or out of order fails the
    // test.
    EXPECT_EQ(printed(), expected);
    // 24 stars with 23 blanks between them make 47, the same width as the box: two stars and 45
    // blanks. The 16 blanks of the margin bring the box line to 63.
    EXPECT_EQ(border.size(), 47u);
    EXPECT_EQ(empty_box.size(), 63u);
    EXPECT_EQ(kSpelledTitle.size(), 60u);

    // The report hands back the fixture's handback_code. The step was 3 at the start here too, so
    // it is the failure tests, which begin at 0, that show the change.
    EXPECT_EQ(state.next_step, 3);
    EXPECT_EQ(state.prompt_position, "2539");
    EXPECT_EQ(machine.display.graphics_text_colour(), 3);
    EXPECT_FALSE(machine.printer.job_in_progress());  // the job ends with the last form feed
}

TEST_F(Report, CoverPageCentresTextsOfOddAndEvenLength) {
    struct Case {
        std::string first, second, line;
    };
    // (45 - length) / 2 is the position, counted from 1, where the text starts, so there is one
    // blank fewer before it: 7 characters give position 19 after 18 blanks. The last pair has 61
    // characters with its blank; it starts at the first position and is cut to 45.
    const std::vector<Case> cases = {
        {"Ann", "Lee", blanks(18) + "Ann Lee" + blanks(20)},  // 7 characters: positions 19-25
        {"Pat", "Bradley",
         blanks(16) + "Pat Bradley" + blanks(18)},          // 11 characters: positions 17-27
        {"Jo", "Lee", blanks(19) + "Jo Lee" + blanks(20)},  // (45 - 6) / 2 = 19.5 rounds to 20
        {std::string(30, 'A'), std::string(30, 'B'),
         std::string(30, 'A') + " " + std::string(14, 'B')},
    };
    for (const auto& c : cases) {
        reset();
        state.case_text_4 = c.first;
        state.case_text_5 = c.second;
        run_report();
        const std::string line = blanks(16) + "*" + c.line + "*" + kCrLf;
        EXPECT_NE(printed().find(line), std::string::npos) << c.first << " " << c.second;
        // 16 for the margin, 2 stars, 45 inside the box and 2 for the line end.
        EXPECT_EQ(line.size(), 65u);
    }
}

TEST_F(Report, QuestionItemsStopAtTheFirstBlankQuestion) {
    struct Case {
        Lines answers;  // answer_text[1..6]
        Lines items;
    };
    // Three lines of blanks come first. A question with a second line then takes four lines, one
    // without takes three, its missing line printed as a single blank. An answer of blanks counts
    // as blank, and whatever follows a blank question is left out, even if it is filled in.
    const std::vector<Case> cases = {
        {{"Why now?", "", "   ", "Who?", "Where?", ""},
         {blanks(75), blanks(75), blanks(75), " 1. Why now?", " ", blanks(75)}},
        {{"", "Second line only", "Who?", "", "", ""}, {blanks(75), blanks(75), blanks(75)}},
        {{"A?", "B?", "C?", "D?", "E?", ""},
         {blanks(75), blanks(75), blanks(75), " 1. A?", "    B?", blanks(75), blanks(75), " 2. C?",
          "    D?", blanks(75), blanks(75), " 3. E?", " ", blanks(75)}},
    };
    for (const auto& c : cases) {
        reset();
        // The answers of a case count from 0, answer_text from 1.
        for (int i = 1; i <= 6; ++i) state.answer_text[i] = c.answers[i - 1];
        run_report();
        EXPECT_EQ(printed_body(), report_body({kFirstLine}, c.items, {kSecondLine}))
            << c.answers[0];
    }
}

TEST_F(Report, IntroductionItemsCarryTheLabelOnlyForArgumentOneAndAreCutAt75) {
    // 10 blanks and the 14 characters of the label leave 75 - 24 = 51 for the first line. Without
    // the label 65 are left: the 59 characters here then fit, while the 70 of the second line lose
    // their last five.
    const std::string long_first = std::string(50, 'a') + "bcdefghij";  // 59 characters
    const std::string long_second = std::string(65, 'c') + "defgh";     // 70 characters
    for (int i = 1; i <= 6; ++i) state.answer_text[i] = "line " + std::to_string(i);
    state.answer_text[1] = long_first;
    state.answer_text[2] = long_second;
    struct Case {
        std::string arg1;
        std::string first_item;
    };
    const std::vector<Case> cases = {
        {"1", blanks(10) + "Introduction: " + std::string(50, 'a') +
                  "b"},                   // 51 characters of the answer are left
        {" 1", blanks(10) + long_first},  // reads as 1, but is not exactly "1"
    };
    for (const auto& c : cases) {
        reset();
        state.module_arg1 = c.arg1;
        run_report();
        const Lines items = {blanks(75),
                             blanks(75),
                             blanks(75),
                             c.first_item,
                             blanks(10) + std::string(65, 'c'),
                             blanks(10) + "line 3",
                             blanks(10) + "line 4",
                             blanks(10) + "line 5",
                             blanks(10) + "line 6",
                             blanks(75)};
        EXPECT_EQ(printed_body(), report_body({kFirstLine}, items, {kSecondLine})) << c.arg1;
    }
}

TEST_F(Report, AnUnknownReportKindPrintsTheFirstSectionAgainAsItsItems) {
    state.module_arg1 = "4";
    run_report();
    // The items still get their own ESC "F" line and the empty line after them; only their text is
    // that of the first section.
    EXPECT_EQ(printed_body(), report_body({kFirstLine}, {kFirstLine}, {kSecondLine}));
}

TEST_F(Report, SectionsTurnBlankRecordsIntoEmptyLinesAndWrapLongEntries) {
    struct Case {
        std::string name;
        Lines records;  // the first section, then ">" and a second section of one plain entry
        Lines lines;
    };
    // With its number this entry reaches column 71 at "coming". Another " year" would make 76,
    // more than the 75 columns of a line, so the rest is carried over.
    const std::string ask = "<Ask about the plans that the buyer has";
    const std::string made = " made for the coming year and for later.";
    Lines ten_entries;
    Lines ten_lines;
    // Nine short entries come first so that the long one gets number 10, whose second digit moves
    // its text one column to the right.
    for (int n = 1; n <= 9; ++n) {
        ten_entries.push_back("<Point " + std::to_string(n));
        ten_entries.push_back(" now.");
        ten_lines.push_back(blanks(8) + " " + std::to_string(n) + ".  Point " + std::to_string(n) +
                            " now.");
    }
    ten_entries.push_back(ask);
    ten_entries.push_back(made);
    ten_lines.push_back(blanks(8) +
                        " 10.  Ask about the plans that the buyer has made for the coming");
    ten_lines.push_back(blanks(12) + " year and for later.");  // carried text starts at column 14

    // The three blank records appear as three lines of 74 blanks, and the shorter blank lines are
    // what is over from the wrapping. Carried text goes in front of the next entry and under its
    // number; when no entry follows, it gets a line of its own.
    const std::vector<Case> cases = {
        {"blank records before text and before the end",
         {"", "", "<Ask open questions", " first.", ""},
         {blanks(74), blanks(18), blanks(74), blanks(8) + " 1.  Ask open questions first.",
          blanks(74), blanks(12)}},
        {"a long entry carried into the next entry",
         {ask, made, "<Then ask who decides.", ""},
         {blanks(8) + " 1.  Ask about the plans that the buyer has made for the coming",
          blanks(8) + " 2.  year and for later. Then ask who decides."}},
        {"entries numbered 10 and above", ten_entries, ten_lines},
        {"placeholders replaced", {" Call &0 at &5.", ""}, {blanks(13) + "Call Pat at Northwind."}},
    };
    // &0 and &5 in a record stand for the substitutions with these indexes.
    state.substitutions[0] = "Pat";
    state.substitutions[5] = "Northwind";
    for (const auto& c : cases) {
        reset();
        // The added records close the first section and form the second, which must come out as
        // kSecondLine whatever was carried over or left blank before it.
        Lines records = c.records;
        records.push_back(">");
        records.push_back(" Record your questions in the");
        records.push_back(" Program Guide.");
        records.push_back(">");
        text(records);
        run_report();
        EXPECT_EQ(printed_body(), report_body(c.lines, kQuestionItems, {kSecondLine})) << c.name;
    }
}

TEST_F(Report, ASectionWithNoRecordLeftPrintsOnlyItsControlLine) {
    // The range ends with the mark that closes the first section, so nothing is left to read for
    // the second.
    text({"<Only entry", " here.", ">"}, 1, 3);
    run_report();
    EXPECT_EQ(printed_body(),
              report_body({blanks(8) + " 1.  Only entry here."}, kQuestionItems, {}));
}

TEST_F(Report, QuitAtTheStartUpWaitPrintsNothing) {
    state.next_step = 3;
    // "q" quits at this wait, whereas the "Q" in the screen version test is passed over at a
    // pause.
    keys("q");
    EXPECT_EQ(run_report(), "course_driver");
    EXPECT_EQ(printed(), "");
    // Quitting hands back 0 instead of handback_code, and the prompt position stays as it was.
    EXPECT_EQ(state.next_step, 0);
    EXPECT_NE(state.quit_flag, 0);
    EXPECT_EQ(state.prompt_position, "2510");
}

// ---------------------------------------------------------------------------------------
// Printer failures

// The eight lines of the failure message on rows 10-17 from column 20.
void expect_failure_message(const pc::Display& d) {
    const Lines message = {
        "A printer error has been detected", "and you will be unable to receive",
        "a print-out.  However, your",       "results will be shown from the",
        "beginning on the screen.",          "Refer to Worksheet 5, Establishing",
        "Rapport, in the Program Guide to",  "record these results."};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pc::screen_row(d, 10 + i), blanks(19) + message[i]) << "row " << 10 + i;
    // The rows just above and below must be empty, so that leftovers of an earlier screen are
    // noticed too.
    EXPECT_EQ(pc::screen_row(d, 9), "");
    EXPECT_EQ(pc::screen_row(d, 18), "");
}

// The report's pause prompt: colour 15, last character in column 79.
void expect_pause_prompt(const pc::Display& d) {
    // The prompt has 31 characters, so 48 blanks put it in columns 49 to 79.
    EXPECT_EQ(pc::screen_row(d, 25), blanks(79 - kPrompt.size()) + kPrompt);
    EXPECT_EQ(d.text().cell(0, 25, 79).fg, 15);
}

TEST_F(Report, EachPrinterFailureStopsPrintingAndShowsTheReportOnTheScreen) {
    // A run without failures gives the whole stream first. The places of the failures are byte
    // offsets in it, and each case must have printed exactly its beginning.
    const std::string whole = [&] {
        run_report();
        return printed();
    }();
    const std::size_t items_at = whole.find(" 2. Who decides?");
    ASSERT_NE(items_at, std::string::npos);
    struct Case {
        std::string sink;
        std::size_t printed;
    };
    // The number after @ is how many bytes the printer takes before it fails. Adding 4 to the
    // place of the item lets " 2. " through and stops before "Who". With "none" there is no
    // failure, but the report takes the same way to the screen.
    const std::vector<Case> cases = {
        {"fail:unavailable", 0},  // at the first byte of the cover page
        {"fail:fault@100", 100},  // inside the cover page
        {"fail:paper@" + std::to_string(items_at + 4),
         items_at + 4},  // in the middle of an item line
        {"fail:timeout@" + std::to_string(whole.size() - 1),
         whole.size() - 1},  // at the final form feed
        {"none", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sink);
        reset(c.sink);
        // The complete run above changed this colour, so it is set back for the last check of the
        // loop to mean something.
        machine.display.poke(static_cast<int>(state.text_colour_address), 1);
        keys("   ");
        EXPECT_EQ(run_report(), "course_driver");
        EXPECT_EQ(printed(), whole.substr(0, c.printed));  // nothing more after the failure
        // One wait at the failure message and one after the first screen; the second screen is the
        // last and has none.
        ASSERT_EQ(screens.size(), 2u);
        expect_failure_message(screens[0]);
        expect_pause_prompt(screens[0]);
        EXPECT_EQ(pc::screen_row(screens[1], 1),
                  kSpelledTitle);  // the screen version starts from the title
        EXPECT_EQ(state.next_step, 3);
        EXPECT_EQ(state.prompt_position, "2579");
        EXPECT_EQ(machine.display.foreground(), kColour15);
        EXPECT_EQ(machine.display.graphics_text_colour(), 1);  // not set after a failure
    }
}

TEST_F(Report, TheScreenVersionShowsThreeScreensWithPausesThatOnlyTheSpaceBarEnds) {
    printer("fail:paper");
    // An empty second argument asks for three screens instead of the fixture's two.
    state.module_arg2 = "";
    // Colour 2 differs from the 15, 10 and 9 of the report, so the message can be seen to set no
    // colour of its own.
    machine.display.set_foreground(2);
    // Five keys for five waits: "x", "Q" and a space at the failure message, then one space each
    // for the first and the second screen.
    keys("xQ   ");
    run_report();

    // The failure message waits through "x" and "Q": the prompt is written again each time.
    ASSERT_EQ(screens.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        expect_failure_message(screens[i]);
        expect_pause_prompt(screens[i]);
        EXPECT_EQ(screens[i].text().cell(0, 10, 20).fg,
                  2);  // the message keeps the colours in effect
    }

    // First screen: title in 15, an empty line, the first section in 10 and the items in 9, from
    // column 4.
    const pc::Display& first = screens[3];
    EXPECT_EQ(pc::screen_row(first, 1), kSpelledTitle);
    // Colours are read from cells that hold a character: here the P after 14 blanks, and in row 3
    // the digit of " 1." after 3 + 8 blanks and a space.
    EXPECT_EQ(first.text().cell(0, 1, 15).fg, 15);
    EXPECT_EQ(pc::screen_row(first, 2), "");
    EXPECT_EQ(pc::screen_row(first, 3), blanks(3) + kFirstLine);
    EXPECT_EQ(first.text().cell(0, 3, 13).fg, 10);
    // Rows 4 to 6 hold the three blank lines that open the items. Question 1 then takes four rows
    // from row 7 and question 2 three from row 11, which puts question 3 on row 14.
    EXPECT_EQ(pc::screen_row(first, 7), blanks(3) + " 1. What are your goals?");
    EXPECT_EQ(first.text().cell(0, 7, 6).fg, 9);
    EXPECT_EQ(pc::screen_row(first, 8), blanks(3) + "    For this year?");
    EXPECT_EQ(pc::screen_row(first, 11), blanks(3) + " 2. Who decides?");
    EXPECT_EQ(pc::screen_row(first, 14), blanks(3) + " 3. How do you buy?");
    EXPECT_EQ(pc::screen_row(first, 15), blanks(3) + "    Today?");
    EXPECT_EQ(pc::screen_row(first, 18), "");
    expect_pause_prompt(first);

    // Second screen: the second section from column 1 (a question report) in 9.
    const pc::Display& second = screens[4];
    EXPECT_EQ(pc::screen_row(second, 1), kSecondLine);
    EXPECT_EQ(second.text().cell(0, 1, 14).fg, 9);
    EXPECT_EQ(pc::screen_row(second, 2), "");
    expect_pause_prompt(second);

    // Third screen, left for the driver: the third section, and no prompt.
    EXPECT_EQ(pc::screen_row(machine.display, 1), kThirdLine);
    EXPECT_EQ(pc::screen_row(machine.display, 25), "");
    EXPECT_EQ(state.prompt_position, "2579");
}

TEST_F(Report, TheSecondArgumentDecidesBetweenTwoAndThreeScreens) {
    struct Case {
        std::string arg2;
        std::size_t waits;
        std::string last_screen_row_1;
    };
    // The wait at the failure message is counted as well, so two screens make 2 waits and three
    // screens make 3. The last screen stays on the display without a pause.
    const std::vector<Case> cases = {
        {"1", 2, kSecondLine},
        {"", 3, kThirdLine},
        {"0", 3, kThirdLine},
        {"x", 3, kThirdLine},  // reads as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("module_arg2 \"" + c.arg2 + "\"");
        reset("none");
        state.module_arg2 = c.arg2;
        keys("   ");
        run_report();
        EXPECT_EQ(screens.size(), c.waits);
        EXPECT_EQ(pc::screen_row(machine.display, 1), c.last_screen_row_1);
    }
}

TEST_F(Report, AnIntroductionShowsItsSecondSectionFromColumnFour) {
    printer("none");
    state.module_arg1 = "1";
    keys("  ");
    run_report();
    // The first argument also sets the column: the same section starts at column 1 in a question
    // report.
    EXPECT_EQ(pc::screen_row(machine.display, 1), blanks(3) + kSecondLine);
}

TEST_F(Report, AFirstScreenOfMoreThan22LinesScrollsTheTitleAway) {
    Lines records;
    for (int n = 1; n <= 10; ++n) {
        records.push_back("<Point " + std::to_string(n));
        records.push_back(" now.");
    }
    records.push_back(">");
    records.push_back(" Second section.");
    records.push_back("");
    records.push_back(">");
    text(records);
    printer("none");
    keys("  ");
    run_report();
    // 1 title + 1 empty + 10 section lines + 14 item lines = 26 line ends on rows 1-24: the
    // last three end on row 24 and scroll, so row 1 shows the fourth line.
    const pc::Display& first = screens[1];
    EXPECT_EQ(pc::screen_row(first, 1), blanks(3) + blanks(8) + " 2.  Point 2 now.");
    // "Today?" is the 12th item line and the 24th line in all, and three scrolls move it up to row
    // 21.
    EXPECT_EQ(pc::screen_row(first, 21), blanks(3) + "    Today?");
    EXPECT_EQ(pc::screen_row(first, 24), "");
    expect_pause_prompt(first);
}

// ---------------------------------------------------------------------------------------
// Other errors

TEST_F(Report, OtherErrorsShowTwoLinesAndHandBackAtOnce) {
    struct Case {
        std::string name;
        Lines records;
        // The range of records the report may read, counted from 1, so that 0 lies before the
        // first record.
        int first, last;
        std::string sink;
        int pause_code;
        std::string error, line;
        int cursor_row;  // where the report appears
    };
    // The line number tells how far the report got: 20 in the first section, 40 in the second, 60
    // in the screen version. In that last case the eight lines of the failure message end on row
    // 17, so the report of the error starts on row 18.
    const std::vector<Case> cases = {
        {"a range past the end of the file",
         {"<A", " b", " c"},
         1,
         10,
         "",
         1,
         "error #62",
         "line  #20",
         5},
        {"record 0", kSections, 0, 10, "", 1, "error #63", "line  #20", 5},
        {"a second section past the end of the file",
         {"<A", " b", ">", " c"},
         1,
         9,
         "",
         1,
         "error #62",
         "line  #40",
         5},
        {"pause prompt out of range in the screen version", kSections, 1, 10, "none", 40,
         "error #9", "line  #60", 18},
        // More lines than text_lines holds: 86 entries as read, or 50 blank records, which
        // the re-wrap to 75 columns turns into 100 lines.
        {"a first section of 86 entries", Lines(172, " x"), 1, 172, "", 1, "error #9", "line  #20",
         5},
        {"a first section of 50 blank records", Lines(50, ""), 1, 50, "", 1, "error #9",
         "line  #20", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.sink);
        machine.display.set_mode(pc::ScreenMode::text80, true);
        machine.display.clear();
        machine.display.locate(3, 1);
        // This text shows later whether the screen was cleared. The cursor is moved to row 5 after
        // it, because the two lines appear where the cursor stands.
        machine.display.print("the previous screen");
        machine.display.locate(5, 1);
        text(c.records, c.first, c.last);
        state.pause_code = static_cast<float>(c.pause_code);
        // Known values before the run, so that the checks below show an error leaves both alone,
        // although handback_code is 3.
        state.next_step = 0;
        state.prompt_position = "2510";
        EXPECT_EQ(run_report(), "course_driver");
        EXPECT_EQ(pc::screen_row(machine.display, c.cursor_row), c.error);
        EXPECT_EQ(pc::screen_row(machine.display, c.cursor_row + 1), c.line);
        // With a sink named, the screen version has already replaced the earlier screen, so the
        // check is made only for errors while printing.
        if (c.sink.empty()) {
            EXPECT_EQ(pc::screen_row(machine.display, 3), "the previous screen");  // not cleared
        }
        EXPECT_EQ(state.next_step, 0);
        EXPECT_EQ(state.prompt_position, "2510");
        // An error in the middle of a printout must still end the job, or the next one would be
        // added to it.
        EXPECT_FALSE(machine.printer.job_in_progress());
        // Whoever runs the course gets the details the two lines leave out.
        ASSERT_FALSE(machine.problems().empty());
        const std::string problem = machine.problems().back();
        // Cuts "line  #20" down to "#20", as the message has its own words before the number.
        const std::string line_number = c.line.substr(c.line.find('#'));
        const std::string start = "the report stopped with " + c.error + " at line " + line_number;
        // rfind() from position 0 can match only at the very start. What follows the colon is left
        // open.
        EXPECT_EQ(problem.rfind(start + ": ", 0), 0u) << problem;
    }
}

TEST_F(Report, WhatWasPrintedBeforeAnotherErrorStaysPrinted) {
    // The range goes on past the three records of the file, so the error comes while the first
    // section is being read. By then the cover page and the title are out, but not the ESC "F"
    // line of the section.
    text({"<A", " b", " c"}, 1, 10);
    run_report();
    const std::string after_cover = printed_body();
    EXPECT_EQ(after_cover, kEscF + kSpelledTitle + kCrLf);
}

TEST_F(Report, RunningOutOfScriptedKeysAtAPauseIsNotCaughtAsAnError) {
    printer("none");
    // No keys are given, so the first pause finds none. If the report treated this as one of its
    // own errors, a test with too few keys would seem to have run to its end.
    EXPECT_THROW(run_report(), pc::KeysExhausted);
}

// ---------------------------------------------------------------------------------------
// PDF printouts

std::string read_file(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // which the checks on the PDF's first bytes then reject.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Page objects of a PDF ("/Type /Page", not the "/Type /Pages" of the page tree).
int page_count(const std::string& pdf) {
    int pages = 0;
    // This searches the file as plain text, so it counts only page objects that are written
    // uncompressed and with exactly this spacing.
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
    return pages;
}

TEST_F(Report, APdfPrintoutHasTheCoverPageAndTheReportPages) {
    test_support::TempDir dir;
    struct Case {
        int entries;
        // The cover page is included. With 60 entries, the section and the 14 item lines alone
        // make 74 lines, more than the 66 of a page.
        int pages;
    };
    // The body of 10 + 14 + 1 lines and a few more fits one page; with 60 entries it needs two.
    for (const Case c : {Case{1, 2}, Case{60, 3}}) {
        Lines records;
        for (int n = 1; n <= c.entries; ++n) {
            records.push_back("<Point " + std::to_string(n));
            records.push_back(" now.");
        }
        records.insert(records.end(), {">", " End.", "", ">"});
        text(records);
        const auto file = dir.path() / ("report-" + std::to_string(c.entries) + ".pdf");
        // reset() replaces the printer, so the PDF sink has to be set after it.
        reset();
        machine.printer.set_sink(printers::make_pdf_sink(file));
        run_report();
        // The test does not call finish(): the file must be complete as soon as the last form feed
        // of the report ends the job.
        const std::string pdf = read_file(file);
        EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
        EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
        EXPECT_EQ(page_count(pdf), c.pages) << c.entries << " entries";
    }
}

}  // namespace
