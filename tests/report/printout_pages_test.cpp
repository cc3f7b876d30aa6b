// PDF printouts as a trainer receives them: the printer's 66 lines inside the margins of the
// paper, the paper the system is set to or the learner chose, and the course, learner and date
// in the footer and the document information. Checked with poppler-utils: the pixels of a
// rendered page, pdfinfo and pdftotext.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/printer.h"
#include "platform/printers/paper.h"
#include "platform/printers/sinks.h"
#include "tests/support/lesson_fixture.h"
#include "tests/support/pdf_pages.h"

// Sends small print jobs to the PDF sink and reads the files back as page sizes, pixels,
// information fields and text. print_job() takes a job from its bytes to the finished file, after
// the test has filled in the PdfPrintout it wants. Where the paper or the date could depend on the
// machine, environment variables are pinned for the length of a scope and then put back. The last
// test goes another way: it starts the built `course` program as a child process with this
// environment and checks its exit status and messages.
extern char** environ;

namespace {

using test_support::TempDir;

// An environment variable set (or removed) for one test and put back after it.
class ScopedVariable {
  public:
    // The old value is copied into a string before the change, since setenv() and unsetenv() may
    // invalidate what getenv() returned. tzset() makes a change of TZ take effect at once and does
    // no harm for other names.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
        ::tzset();
    }
    // Objects in one scope are destroyed in reverse order, so nested settings unwind correctly. A
    // variable that was not set before is removed again, not left as an empty string.
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
        ::tzset();
    }
    // A copy would put the old value back a second time, perhaps over a later setting.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

// Prints the bytes as one job into `file` and returns what the sink told at the end.
std::vector<std::string> print_job(const std::filesystem::path& file, const std::string& bytes,
                                   printers::PdfPrintout printout) {
    // The sink has to be in place before the first byte is sent, and finish() comes last because
    // it returns the lines told to the learner.
    pc::Printer printer;
    printer.set_sink(printers::make_pdf_sink(file, std::move(printout)));
    printer.send(bytes);
    printer.end_job();
    return printer.finish();
}

// A full block (code page 437 byte DB) at both ends of the first and of the 66th line: the
// four corners of the printer's page.
std::string corner_blocks() {
    // 1 + 78 + 1 characters fill the 80 columns of a line exactly.
    const std::string ends = "\xdb" + std::string(78, ' ') + "\xdb";
    std::string bytes = ends + "\r\n";
    for (int line = 2; line < 66; ++line) bytes += "\r\n";
    return bytes + ends + "\f";
}

constexpr int kDpi = 72;  // one pixel to the point
// Half an inch of clear paper on every side, less two pixels where the edges of letters blur.
constexpr int kClearBand = 36 - 2;
// The same half inch without the allowance for blur, as the check that uses it has a tolerance of
// its own.
constexpr int kTopMargin = 36;

// Runs of rows that hold ink, gaps of fewer than three rows closed.
std::vector<std::pair<int, int>> inked_rows(const test_support::GrayImage& page) {
    // Each pair holds the first and the last row of a run, both included.
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < page.height; ++y) {
        bool ink = false;
        for (int x = 0; x < page.width && !ink; ++x) ink = page.at(x, y) < 160;
        if (!ink) continue;
        // After a run that ends at row 10, ink on row 13 still joins it, with two empty rows
        // between, while ink on row 14 starts a new run.
        if (!runs.empty() && y - runs.back().second <= 3)
            runs.back().second = y;
        else
            runs.push_back({y, y});
    }
    return runs;
}

struct Paper {
    std::string name;  // as --paper takes it
    double width_pt, height_pt;
};

// GoogleTest finds this overload through the type's namespace and shows the name of the paper
// instead of the raw bytes of the struct.
void PrintTo(const Paper& paper, std::ostream* out) { *out << paper.name; }

class PrintoutOnPaper : public ::testing::TestWithParam<Paper> {};

TEST_P(PrintoutOnPaper, TheLinesSitInsideTheMarginsScaledToFitAboveTheFooter) {
    TempDir dir;
    const auto file = dir.path() / "corners.pdf";
    printers::PdfPrintout printout;
    printout.paper = printers::paper_size(GetParam().name);
    printout.title = "Corner test";
    printout.learner = "Ann Lee";
    print_job(file, corner_blocks(), printout);

    const test_support::PdfPageSize size = test_support::pdf_page_size(file);
    EXPECT_NEAR(size.width_pt, GetParam().width_pt, 0.5);
    EXPECT_NEAR(size.height_pt, GetParam().height_pt, 0.5);

    const test_support::GrayImage page = test_support::render_pdf_page(file, 1, kDpi);
    // A rendered page has whole pixels, so a width of 595.276 points may come out as 595 or 596.
    // The test stops here if the size is wrong, because the positions below would mean nothing.
    ASSERT_NEAR(page.width, GetParam().width_pt, 1.5);
    ASSERT_NEAR(page.height, GetParam().height_pt, 1.5);
    int marks_in_margin = 0;
    std::string first_mark;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            // On Letter, 612 by 792 pixels, this is x below 34 or from 578, and y below 34 or from
            // 758.
            const bool in_margin = x < kClearBand || y < kClearBand ||
                                   x >= page.width - kClearBand || y >= page.height - kClearBand;
            // The limit is much stricter than the 160 used for ink: even a pale grey pixel in the
            // margin counts as a mark.
            if (!in_margin || page.at(x, y) >= 250) continue;
            if (marks_in_margin++ == 0)
                first_mark = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    EXPECT_EQ(marks_in_margin, 0) << "the first at " << first_mark;

    // The first line's blocks, the 66th line's blocks, then the footer.
    const auto rows = inked_rows(page);
    ASSERT_EQ(rows.size(), 3u);
    const int top = rows[0].first, bottom = rows[1].second;
    EXPECT_NEAR(top, kTopMargin, 3) << "the first line starts at the top margin";
    EXPECT_GT(rows[2].first, bottom + 2) << "the footer is below the printer's lines";
    int left = page.width, right = -1;
    // The search stays within the rows of the printer's lines, so that the footer cannot change
    // the width found.
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < page.width; ++x) {
            if (page.at(x, y) >= 160) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // `left` is the number of clear columns before the ink, the other value the number after it.
    EXPECT_NEAR(left, page.width - 1 - right, 2) << "centred across the paper";
    const double width = right - left + 1, height = bottom - top + 1;
    // 80 columns of 1/10 inch by 66 lines of 1/6 inch, scaled alike both ways.
    EXPECT_NEAR(width / height, 8.0 / 11.0, 0.03);
    // With a fixed ratio only one direction can fill the paper. Inside the margins A4 leaves about
    // 523 by 770 points, and 523 across needs 720 down, so the width can decide. Letter leaves 540
    // by 720, and 540 across would need 742, so the height decides.
    EXPECT_TRUE(width >= 0.85 * page.width || height >= 0.85 * page.height)
        << "scaled to fill the paper: " << width << " by " << height;
}

INSTANTIATE_TEST_SUITE_P(Papers, PrintoutOnPaper,
                         ::testing::Values(Paper{"a4", 595.276, 841.89}, Paper{"letter", 612, 792}),
                         [](const auto& info) { return info.param.name; });

TEST(PrintoutPaper, FollowsTheSystemSettingUnlessOneIsChosen) {
    struct Case {
        std::string name;
        std::string papersize_file;            // the file that PAPERCONF names
        std::optional<std::string> papersize;  // $PAPERSIZE
        std::optional<std::string> chosen;     // --paper
        double width_pt, height_pt;
        std::string told = {};  // part of what the learner is told at the end
    };
    // Where a case sets two sources they name different papers, so the page size shows which of
    // them won.
    const std::vector<Case> cases = {
        {"the file names a4", "a4\n", std::nullopt, std::nullopt, 595.276, 841.89},
        {"a comment and capitals in the file", "# the office's paper\n  Letter\n", std::nullopt,
         std::nullopt, 612, 792},
        {"PAPERSIZE before the file", "letter\n", "a4", std::nullopt, 595.276, 841.89},
        {"a chosen paper before the system's", "a4\n", std::nullopt, "letter", 612, 792},
        // libpaper's own default on Debian is Letter.
        {"a paper that libpaper does not know", "foolscap-ish\n", std::nullopt, std::nullopt, 612,
         792, "the paper size \"foolscap-ish\" set in "},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        const auto conf = dir.write("papersize" + std::to_string(++n), c.papersize_file);
        const ScopedVariable file_setting("PAPERCONF", conf.string());
        // Without a value this removes PAPERSIZE, so that a setting of the machine running the
        // test cannot decide the case.
        const ScopedVariable size_setting("PAPERSIZE", c.papersize);
        printers::PdfPrintout printout;
        // A paper left unset is taken from the system setting, so both variables must still be in
        // force when print_job() runs.
        if (c.chosen) printout.paper = printers::paper_size(*c.chosen);
        const auto pdf = dir.path() / ("case" + std::to_string(n) + ".pdf");
        const std::vector<std::string> told = print_job(pdf, "x\f", printout);
        const test_support::PdfPageSize size = test_support::pdf_page_size(pdf);
        EXPECT_NEAR(size.width_pt, c.width_pt, 0.5) << c.name;
        EXPECT_NEAR(size.height_pt, c.height_pt, 0.5) << c.name;
        bool said = c.told.empty();
        for (const std::string& line : told) said = said || line.find(c.told) != std::string::npos;
        EXPECT_TRUE(said) << c.name << ": " << ::testing::PrintToString(told);
        if (c.told.empty()) {
            // One line is the usual message about the printout; a complaint about the paper would
            // add another.
            EXPECT_EQ(told.size(), 1u) << c.name;
        }
    }
}

TEST(PrintoutPaper, AnUnknownChoiceNamesTheChoices) {
    // An empty name is refused like an unknown one and does not stand for the system setting.
    for (const char* name : {"a5", "", "legal"}) {
        try {
            printers::paper_size(name);
            ADD_FAILURE() << name << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("choose a4 or letter"), std::string::npos)
                << error.what();
        }
    }
    // Capitals do not matter in the choice, and the result carries its own spelling of the name.
    EXPECT_EQ(printers::paper_size("A4").name, "A4");
    EXPECT_EQ(printers::paper_size("LETTER").name, "Letter");
}

TEST(PrintoutNames, TheCourseTheLearnerAndTheDateInTheFooterAndTheDocument) {
    struct Case {
        std::string name;
        std::string title, learner;
        std::string info_title, info_author;  // what pdfinfo shows
        std::vector<std::string> footer;      // parts of the last text line of every page
    };
    const std::vector<Case> cases = {
        {"named",
         "Première visite",
         "Ann Lee",
         "Première visite",
         "Ann Lee",
         {"Première visite", "Ann Lee", "2026-03-15"}},
        {"no title and no learner",
         "",
         "",
         "course printout",
         "",
         {"course printout", "Learner: ____", "2026-03-15"}},
        {"a name with a byte that is not UTF-8 and a control",
         "Unit\x07 one",
         "Ann\xff",
         "Unit<code 7> one",
         "Ann<byte 255>",
         {"Unit<code 7> one", "Ann<byte 255>"}},
    };
    // The footer and pdfinfo are compared with dates in UTC, so the zone of the machine must not
    // take part.
    const ScopedVariable zone("TZ", "UTC");
    std::tm noon{};
    // std::tm counts years from 1900 and months from 0, so 126 and 2 mean March 2026.
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 2;
    noon.tm_mday = 15;
    noon.tm_hour = 12;
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        printers::PdfPrintout printout;
        printout.paper = printers::paper_size("a4");
        printout.title = c.title;
        printout.learner = c.learner;
        printout.date = ::timegm(&noon);
        const auto pdf = dir.path() / ("names" + std::to_string(++n) + ".pdf");
        // Each form feed ends a page, and the last one must not add an empty third page.
        print_job(pdf, "first page\fsecond page\f", printout);
        EXPECT_EQ(test_support::pdf_info_field(pdf, "Title"), c.info_title) << c.name;
        EXPECT_EQ(test_support::pdf_info_field(pdf, "Author"), c.info_author) << c.name;
        EXPECT_EQ(test_support::pdf_info_field(pdf, "CreationDate"), "2026-03-15T12:00:00Z")
            << c.name;
        EXPECT_EQ(test_support::pdf_info_field(pdf, "Pages"), "2") << c.name;
        for (int page = 1; page <= 2; ++page) {
            // Trailing line ends and the form feed after the page are cut off, so that the last
            // line left is the footer.
            std::string text = test_support::pdf_page_text(pdf, page);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
            // If the text is a single line, rfind() gives npos, and npos + 1 wraps to 0: the whole
            // text is then the footer.
            const std::string footer = text.substr(text.rfind('\n') + 1);
            for (const std::string& part : c.footer)
                EXPECT_NE(footer.find(part), std::string::npos)
                    << c.name << ", page " << page << ": " << footer;
            EXPECT_NE(footer.find("page " + std::to_string(page)), std::string::npos)
                << c.name << ": " << footer;
            EXPECT_NE(text.find(page == 1 ? "first page" : "second page"), std::string::npos)
                << c.name;
        }
    }
}

// `course run` with these options after the demo course; the exit status and what it said.
std::pair<int, std::string> course_run(const std::vector<std::string>& options) {
    const TempDir dir;
    std::vector<std::string> arguments = {
        std::string(COURSE_BINARY_DIR) + "/course", "run",
        std::string(COURSE_BINARY_DIR) + "/courses/demo/course.toml", "--frontend", "headless"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The pointers lead into the strings of `arguments`, so that vector must be complete before
    // this loop and stay unchanged until the child has started. The null pointer ends the list.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto messages = dir.path() / "messages.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is opened on the file first and standard error duplicated from it
    // afterwards. Both then share one file position, and neither overwrites the other's messages.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, messages.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    // posix_spawn() returns its error number directly, and it takes argv[0] as a path without
    // searching PATH.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return {-1, "cannot start " + arguments[0]};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and gives -1, which no case expects. The file
    // is read before `dir` is destroyed and removes it.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test_support::read_file(messages)};
}

TEST(PrintoutOptions, APaperOrANameThatCannotBePrintedIsAUsageError) {
    struct Case {
        std::vector<std::string> options;
        std::string said;
    };
    // The last name is one character over the limit of 60, and the byte FF cannot occur in UTF-8.
    const std::vector<Case> cases = {
        {{"--paper", "a5"}, "--paper"},
        {{"--learner", ""}, "give the learner's name"},
        {{"--learner", "Ann\x1b[2J"}, "control character"},
        {{"--learner", "Ann\xff"}, "not UTF-8"},
        {{"--learner", std::string(61, 'x')}, "longer than 60 characters"},
    };
    for (const Case& c : cases) {
        const auto [status, said] = course_run(c.options);
        EXPECT_EQ(status, 2) << c.options.back() << ": " << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

}  // namespace
