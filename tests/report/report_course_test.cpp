// The report in a whole course run: the `--printer` choice, the course title from the course
// script, and what `course` says about the printout at the end.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "driver/session.h"
#include "tests/support/lesson_fixture.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/small_courses.h"

namespace {

using test_support::TempDir;

using test_support::read_file;

// Runs a small course from start to end with the headless frontend and checks what each choice of
// printer leaves behind: the raw bytes, a PDF, a failure message or a refusal. The fixture's run()
// writes the script, data and keys into a temporary directory, passes on the paper and learner set
// by the test beforehand, and returns the status of run_course(). Its messages collect in `out`
// and `err`, which are not emptied between runs.
const std::string kScript = test_support::report_course("PLANNING YOUR SALES CALLS");

struct ReportCourse : ::testing::Test {
    TempDir dir;
    std::ostringstream out, err;
    std::optional<std::string> paper;  // --paper
    std::string learner;               // --learner

    int run(const std::string& printer) {
        dir.write("data/unit1.dat",
                  test_support::records({"<Entry", " one.", ">", " Second", " section.", ">"}));
        driver::RunOptions options;
        options.script = dir.write("course.toml", kScript);
        options.frontend = "headless";
        // The run takes its key presses from this file: the space bar, three times.
        options.keys = dir.write("keys.txt", "   ");
        options.progress = dir.path() / "progress.toml";
        options.printer = printer;
        options.paper = paper;
        options.learner = learner;
        return driver::run_course(options, out, err);
    }
};

TEST_F(ReportCourse, TheRawStreamGoesToTheFileAndTheRunSaysWhere) {
    const auto file = dir.path() / "report.prn";
    ASSERT_EQ(run("file:" + file.string()), 0) << err.str();
    const std::string bytes = read_file(file);
    std::string top;
    // The cover page begins with 23 empty lines, which push its box down the paper.
    for (int i = 0; i < 23; ++i) top += "\r\n";
    EXPECT_EQ(bytes.substr(0, top.size()), top);
    EXPECT_NE(bytes.find("*      PLANNING YOUR SALES CALLS REPORT       *"), std::string::npos);
    // The literal is split because F is a hexadecimal digit and would otherwise be read as part of
    // the \x escape.
    EXPECT_NE(bytes.find("\x1b"
                         "F              P L A N N I N G  Y O U R  S A L E S  C A L L S\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find(" 1. Why now?\r\n"), std::string::npos);
    EXPECT_EQ(bytes.back(), '\f');
    EXPECT_NE(out.str().find("course: raw printer output (" + std::to_string(bytes.size()) +
                             " bytes) written to " + file.string()),
              std::string::npos)
        << out.str();
}

TEST_F(ReportCourse, ThePdfNamesTheCourseAndTheLearnerOnTheChosenPaper) {
    const auto file = dir.path() / "report.pdf";
    // Both runs write the same file, so the second width also shows that the first PDF was
    // replaced.
    for (const auto& [chosen, width_pt] : {std::pair{"a4", 595.276}, std::pair{"letter", 612.0}}) {
        paper = chosen;
        learner = "Pat Bradley";
        ASSERT_EQ(run("pdf:" + file.string()), 0) << err.str();
        EXPECT_EQ(test_support::pdf_info_field(file, "Title"), "PLANNING YOUR SALES CALLS");
        EXPECT_EQ(test_support::pdf_info_field(file, "Author"), "Pat Bradley");
        EXPECT_NEAR(test_support::pdf_page_size(file).width_pt, width_pt, 0.5) << chosen;
        const std::string text = test_support::pdf_page_text(file, 1);
        EXPECT_NE(text.find("Pat Bradley"), std::string::npos) << text;
        // The second run must start the course afresh and not from the progress stored by the
        // first.
        std::filesystem::remove(dir.path() / "progress.toml");
    }
}

TEST_F(ReportCourse, AFailingPrinterIsReportedAtTheEnd) {
    // A printer that fails after 40 bytes does not make the run fail: the status stays 0 and the
    // failure is told in the output.
    ASSERT_EQ(run("fail:paper@40"), 0) << err.str();
    EXPECT_NE(out.str().find("course: printer failure, out of paper"), std::string::npos)
        << out.str();
}

TEST_F(ReportCourse, AnUnknownPrinterIsRefused) {
    EXPECT_EQ(run("bogus"), 1);
    EXPECT_NE(err.str().find("--printer"), std::string::npos) << err.str();
}

}  // namespace
