#include "modules/sales_call_report/sales_call_report.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame/course_text.h"
#include "frame/keys.h"
#include "frame/screen.h"
#include "modules/sales_call_report/description.h"
#include "platform/pc/errors.h"

namespace modules {
namespace {

using frame::CourseState;
using frame::Lesson;

// Printer control: every line ends with carriage return and line feed.
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEmphasisOff =
    "\x1b"
    "F";  // Epson: emphasised printing off
constexpr std::string_view kFormFeed = "\f";

// The report's lines: entries wrap at 75 columns, carried text continues from column 13.
constexpr int kContinuationColumn = 13;
constexpr std::size_t kReportWidth = 75;
constexpr std::size_t kBlankLineLength = 80;
constexpr int kMaxLines = frame::kTextLineCount - 1;  // text_lines entries 1-85

// The cover page: 23 empty lines, then a box of stars with a margin of 16 blanks.
constexpr int kCoverTopLines = 23;
constexpr std::string_view kCoverMargin = "                ";
constexpr std::string_view kCoverBorder = "* * * * * * * * * * * * * * * * * * * * * * * *";
using report::kCoverField;

// Error numbers of errors other than the printer's (see the header).
constexpr int kErrorOutOfRange = 9;
constexpr int kErrorNoFile = 52;
constexpr int kErrorPastEnd = 62;
constexpr int kErrorBadRecord = 63;
constexpr int kErrorOutOfMemory = 7;
constexpr int kErrorOther = 51;

// Where the report is, shown after "line  #" when another error stops it.
enum class Where {
    cover_page = 10,
    first_section = 20,
    items = 30,
    second_section = 40,
    form_feed = 50,
    first_screen = 60,
    second_screen = 70,
    third_screen = 80,
};

// The report's own state for one run.
struct Report {
    Lesson& lesson;
    CourseState& s;
    frame::Number printer_failed = 0;
    std::string report_title = {};
    int pointer = 0;  // the record where the next section read starts
    Where where = Where::cover_page;
};

bool only_blanks(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

int report_kind(const CourseState& s) {
    return static_cast<int>(frame::round_whole(frame::numeric_value(s.module_arg1)));
}

int line_count(const CourseState& s) {
    return static_cast<int>(frame::round_whole(s.text_line_count));
}

// 14 blanks, then the title with one blank between the letters of a word and two between words.
std::string spelled_out_title(std::string_view title) {
    std::string spelled;
    std::size_t i = 0;
    while (i < title.size()) {
        const std::size_t start = title.find_first_not_of(' ', i);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(title.find(' ', start), title.size());
        if (!spelled.empty()) spelled += "  ";
        for (std::size_t k = start; k < end; ++k) {
            if (k > start) spelled += ' ';
            spelled += title[k];
        }
        i = end;
    }
    return std::string(14, ' ') + spelled;
}

// ----------------------------------------------------------------------------------------
// The line list

void add_line(CourseState& s, std::string text) {
    const int n = line_count(s) + 1;
    if (n > kMaxLines)
        throw ReportError(kErrorOutOfRange,
                          "the report needs more than " + std::to_string(kMaxLines) + " lines");
    s.text_lines[n] = std::move(text);
    s.text_line_count = static_cast<frame::Number>(n);
}
void add_line(Report& r, std::string text) { add_line(r.s, std::move(text)); }

void add_blank_line(CourseState& s) { add_line(s, std::string(kBlankLineLength, ' ')); }
void add_blank_line(Report& r) { add_blank_line(r.s); }

void start_lines(CourseState& s) { s.text_line_count = 0; }
void start_lines(Report& r) { start_lines(r.s); }

// Reads record n of the course text file. The section reader reads one record ahead; a
// look-ahead past `text_last_record` that also lies past the end of the file only ends the
// section, so it reads as blanks.
void read_report_record(Lesson& lesson, int n) {
    const auto& files = lesson.pc.files;
    if (!files.is_open(frame::kCourseTextFile))
        throw ReportError(kErrorNoFile, "no course text file is open");
    const pc::RecordFile& file = files.get(frame::kCourseTextFile);
    const int count = file.record_count();
    if (n > count && n > frame::round_whole(lesson.state.text_last_record)) {
        lesson.record.assign(pc::RecordFile::record_length, ' ');
        return;
    }
    if (n < 1)
        throw ReportError(kErrorBadRecord,
                          "record " + std::to_string(n) + ": records are numbered from 1");
    if (n > count)
        throw ReportError(kErrorPastEnd, "record " + std::to_string(n) + " lies past the end of " +
                                             file.name() + " (" + std::to_string(count) +
                                             " records)");
    lesson.read_record(n);
}

bool ends_section(const std::string& record) { return record[0] == '>' || record[0] == ':'; }

}  // namespace

void read_report_section(Lesson& lesson, int& pointer) {
    CourseState& s = lesson.state;
    const long last = frame::round_whole(s.text_last_record);
    const int start = pointer;
    const std::string too_long = "the report section that starts at record " +
                                 std::to_string(start) + " needs more than " +
                                 std::to_string(kMaxLines) + " lines";
    try {
        start_lines(s);
        int entry = 1;
        read_report_record(lesson, pointer);
        while (!ends_section(lesson.record) && pointer < last) {
            if (only_blanks(lesson.record)) {
                add_blank_line(s);
                read_report_record(lesson, ++pointer);
                continue;
            }
            std::string prefix(5, ' ');
            if (lesson.record[0] == '<') prefix = " " + std::to_string(entry++) + ".  ";
            std::string first_part = lesson.record.substr(1);
            first_part.erase(first_part.find_last_not_of(' ') + 1);
            read_report_record(lesson, ++pointer);
            add_line(s, std::string(8, ' ') + prefix + first_part + lesson.record);
            read_report_record(lesson, ++pointer);
        }
        ++pointer;
        frame::substitute_and_rewrap(s, kContinuationColumn, static_cast<int>(kReportWidth));
    } catch (const ReportError& error) {
        if (error.number != kErrorOutOfRange) throw;
        throw ReportError(kErrorOutOfRange, too_long);
    } catch (const pc::CourseDataError& error) {
        // The re-wrap: more lines than text_lines holds, or a substitution that never ends.
        throw ReportError(kErrorOutOfRange, std::string(error.what()) +
                                                " (the report section at record " +
                                                std::to_string(start) + ")");
    }
}

namespace {

// Report kind 1: three empty lines, the six lines of the introduction indented by 10 blanks
// (the first labelled when `module_arg1` is exactly "1"), an empty line.
void build_introduction_items(Report& r) {
    start_lines(r);
    for (int i = 0; i < 3; ++i) add_blank_line(r);
    for (int i = 1; i <= 6; ++i) {
        const bool labelled = i == 1 && r.s.module_arg1 == "1";
        add_line(r, std::string(10, ' ') + (labelled ? "Introduction: " : "") + r.s.answer_text[i]);
    }
    add_blank_line(r);
}

// Report kinds 2 and 3: three empty lines, then each question (two lines of answer_text) as
// " q. " + its first line and 4 blanks + its second line; a blank first line ends the list.
void build_question_items(Report& r) {
    start_lines(r);
    for (int i = 0; i < 3; ++i) add_blank_line(r);
    int question = 0;
    for (int i = 1; i <= 5; i += 2) {
        ++question;
        const std::string& first = r.s.answer_text[i];
        const std::string& second = r.s.answer_text[i + 1];
        if (only_blanks(first)) break;
        add_line(r, " " + std::to_string(question) + ". " + first);
        if (only_blanks(second)) {
            add_line(r, " ");
            add_blank_line(r);
        } else {
            add_line(r, "    " + second);
            add_blank_line(r);
            add_blank_line(r);
        }
    }
}

// Other report kinds build nothing: the lines read last stay in the list.
void build_items(Report& r) {
    const int kind = report_kind(r.s);
    if (kind == 1) build_introduction_items(r);
    if (kind == 2 || kind == 3) build_question_items(r);
}

// ----------------------------------------------------------------------------------------
// Printing

void send(Report& r, std::string_view bytes) { r.lesson.pc.printer.send(bytes); }

void send_line(Report& r, std::string_view text) {
    send(r, std::string(text) + std::string(kLineEnd));
}

// ESC "F" on a line of its own, then each line cut at the report's width.
void print_lines(Report& r) {
    send_line(r, kEmphasisOff);
    for (int i = 1; i <= line_count(r.s); ++i)
        send_line(r, std::string_view(r.s.text_lines[i]).substr(0, kReportWidth));
}

// `text` written over a field of 45 blanks from (45 - length) / 2, rounded; a text too long
// for the field is cut so that the box stays whole.
std::string centred_field(std::string_view text) {
    std::string field(kCoverField, ' ');
    const long position =
        std::max(1L, frame::round_whole((kCoverField - static_cast<double>(text.size())) / 2));
    const std::size_t from = static_cast<std::size_t>(position - 1);
    const std::size_t length = std::min(text.size(), field.size() - from);
    field.replace(from, length, text.substr(0, length));
    return field;
}

std::string box_line(std::string_view field) {
    return std::string(kCoverMargin) + "*" + std::string(field) + "*";
}

void print_cover_page(Report& r) {
    const std::string empty_box_line = box_line(std::string(kCoverField, ' '));
    std::string title_field = "      " + r.lesson.course_title + " REPORT";
    title_field.resize(kCoverField, ' ');
    const std::string name = r.s.case_text_4 + " " + r.s.case_text_5;

    for (int i = 0; i < kCoverTopLines; ++i) send(r, kLineEnd);
    send_line(r, std::string(kCoverMargin) + std::string(kCoverBorder));
    send_line(r, empty_box_line);
    send_line(r, empty_box_line);
    send_line(r, box_line(title_field));
    send_line(r, empty_box_line);
    send_line(r, empty_box_line);
    send_line(r, box_line(centred_field(name)));
    send_line(r, empty_box_line);
    send_line(r, box_line(centred_field(r.s.case_text_6)));
    send_line(r, empty_box_line);
    send_line(r, empty_box_line);
    send_line(r, std::string(kCoverMargin) + std::string(kCoverBorder));
    send(r, kFormFeed);
}

void print_report(Report& r) {
    r.where = Where::cover_page;
    print_cover_page(r);
    send_line(r, std::string(kEmphasisOff) + r.report_title);

    r.where = Where::first_section;
    r.pointer = static_cast<int>(frame::round_whole(r.s.text_first_record));
    read_report_section(r.lesson, r.pointer);
    print_lines(r);
    send(r, kLineEnd);

    r.where = Where::items;
    build_items(r);
    print_lines(r);
    send(r, kLineEnd);

    r.where = Where::second_section;
    read_report_section(r.lesson, r.pointer);
    print_lines(r);
}

// The form feed after the last line, which also ends the print job.
void finish_printout(Report& r) {
    r.where = Where::form_feed;
    send(r, kFormFeed);
    r.lesson.pc.printer.end_job();
}

// ----------------------------------------------------------------------------------------
// Printer failure and the screen version

constexpr std::string_view kFailureMessage[] = {
    "A printer error has been detected ", "and you will be unable to receive",
    "a print-out.  However, your",        "results will be shown from the",
    "beginning on the screen.",           "Refer to Worksheet 5, Establishing",
    "Rapport, in the Program Guide to ",  "record these results.",
};

void show_printer_failure_message(Report& r) {
    pc::Display& display = r.lesson.pc.display;
    r.where = Where::first_screen;
    display.set_mode(pc::ScreenMode::text80, display.colour_signal());
    display.set_pages(0, 0);
    display.clear();
    int row = 10;
    for (std::string_view line : kFailureMessage) {
        display.locate(row++, 20);
        display.print_line(line);
    }
    r.printer_failed = r.s.true_value;
}

// The report's pause: the continue prompt in colour 15 ending in column 79, written again
// before every read, only the space bar continues; then erased and the screen cleared.
void report_pause(Report& r) {
    frame::PauseStyle style;
    style.right_edge = 79;
    style.space_only = true;
    style.foreground = 15;
    style.discard = frame::PauseStyle::Discard::reprint_each_time;
    const long index = frame::round_whole(r.s.pause_code);
    const auto prompts = static_cast<long>(r.s.prompt_texts.size());
    if (index < 0 || index >= prompts)
        throw ReportError(kErrorOutOfRange, "pause_code " + std::to_string(index) +
                                                " names no pause prompt (prompt_texts has 0 to " +
                                                std::to_string(prompts - 1) + ")");
    frame::bottom_line_pause(r.lesson, r.s.prompt_texts[static_cast<std::size_t>(index)], style);
    r.lesson.pc.display.clear();
}

// Each line cut at the report's width, from `column` of the cursor's row down the screen.
void show_lines(Report& r, int colour, int column) {
    pc::Display& display = r.lesson.pc.display;
    display.set_foreground(colour);
    for (int i = 1; i <= line_count(r.s); ++i) {
        display.locate(display.cursor_row(), column);
        display.print_line(std::string_view(r.s.text_lines[i]).substr(0, kReportWidth));
    }
}

void show_report_on_screen(Report& r) {
    pc::Display& display = r.lesson.pc.display;
    r.where = Where::first_screen;
    report_pause(r);
    r.pointer = static_cast<int>(frame::round_whole(r.s.text_first_record));
    read_report_section(r.lesson, r.pointer);
    display.set_foreground(15);
    display.print_line(r.report_title);
    display.new_line();
    show_lines(r, 10, 4);
    build_items(r);
    show_lines(r, 9, 4);
    report_pause(r);

    r.where = Where::second_screen;
    read_report_section(r.lesson, r.pointer);
    show_lines(r, 9, report_kind(r.s) == 1 ? 4 : 1);

    if (frame::numeric_value(r.s.module_arg2) == 0) {
        report_pause(r);
        r.where = Where::third_screen;
        read_report_section(r.lesson, r.pointer);
        show_lines(r, 9, 1);
    }
}

// Any error but the printer's: two lines at the cursor, and the details kept for whoever runs
// the course; the caller hands back at once.
void report_other_error(Report& r, int number, const std::string& detail) {
    try {
        r.lesson.pc.printer.end_job();  // what was printed stays printed
    } catch (const pc::PrinterError&) {
        // The report already stops on an error; a printer that also fails adds nothing.
    }
    pc::Display& display = r.lesson.pc.display;
    const std::string line = std::to_string(static_cast<int>(r.where));
    display.print_line("error #" + std::to_string(number));
    display.print_line("line  #" + line);
    r.lesson.pc.note_problem("the report stopped with error #" + std::to_string(number) +
                             " at line #" + line + ": " + detail);
}

void run_report(Report& r) {
    r.printer_failed = r.s.false_value;
    r.report_title = spelled_out_title(r.lesson.course_title);
    try {
        print_report(r);
        finish_printout(r);
    } catch (const pc::PrinterError&) {
        show_printer_failure_message(r);
    }
    if (frame::is_set(r.printer_failed))
        show_report_on_screen(r);
    else
        frame::set_graphics_text_colour(r.lesson, 3);
    r.s.next_step = r.s.handback_code;
    r.s.prompt_position = "2539";
    if (frame::is_set(r.printer_failed)) {
        r.lesson.pc.display.set_foreground(static_cast<int>(frame::round_whole(r.s.colour_15)));
        r.s.prompt_position = "2579";
    }
}

}  // namespace

void sales_call_report(Lesson& lesson) {
    frame::start_up_wait(lesson);
    if (!lesson.quit_requested()) {
        Report report{lesson, lesson.state};
        // A stop of the run (pc::SessionEnded) and a scripted learner out of keys are not
        // errors of the report: they are no std::exception and pass through to the run, which
        // keeps the progress from the start of this step, so the report prints again then.
        try {
            run_report(report);
        } catch (const ReportError& error) {
            report_other_error(report, error.number, error.what());
        } catch (const std::out_of_range& error) {
            report_other_error(report, kErrorOutOfRange, error.what());
        } catch (const std::bad_alloc&) {
            report_other_error(report, kErrorOutOfMemory, "out of memory");
        } catch (const std::exception& error) {
            report_other_error(report, kErrorOther, error.what());
        }
    }
    lesson.start_return_program();
}

}  // namespace modules
