// course check: everything a course needs is there, and fits, before a learner meets it.
//
// The checker follows the course script as the driver runs it: the course state after each
// step's values, the course text file that is open (the writing exercises leave their own file
// open) and the record range. It then checks each step against what its program needs, as the
// table `kProgramChecks` at the end of this file says for each program: the module arguments
// it knows, the files it reads, the pictures it loads (names built as the program builds them,
// each into a slot of the program's size and placed where the program places it) and whether
// its sections fit the rows that the program gives them.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <set>

#include "driver/authoring.h"
#include "driver/course_driver.h"
#include "driver/course_script.h"
#include "driver/session.h"
#include "frame/course_text.h"
#include "frame/pictures.h"
#include "frame/small_font.h"
#include "modules/call_phases_menu/call_phases_menu.h"
#include "modules/question_exercise/help_pages.h"
#include "modules/question_exercise/question_run.h"
#include "modules/sales_call_report/sales_call_report.h"
#include "modules/statement_exercise/scene.h"
#include "platform/frontends/headless/headless_host.h"
#include "platform/pc/cp437.h"
#include "platform/pc/disk.h"
#include "platform/pc/errors.h"
#include "platform/pc/machine.h"
#include "platform/pc/shown_text.h"
#include "tools/course_data/text_source.h"

namespace driver {
namespace {

constexpr int kRecordLength = pc::RecordFile::record_length;

struct Point {
    int x = 0;
    int y = 0;
};

// A section as a program reads it: its first record and how many lines it gives.
struct Section {
    int first_record = 0;
    int lines = 0;
};

int whole(double value) { return static_cast<int>(frame::round_whole(value)); }

std::string in_quotes(const std::string& text) { return pc::quoted_text(text); }

// The problems found, each once, in the order found.
class Problems {
  public:
    void add(const std::string& line) {
        if (seen_.insert(line).second) lines_.push_back(line);
    }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
    std::set<std::string> seen_;
};

// The world in which the checker runs the course: a machine whose disk is the course's, the
// course state as the driver sets it, the course text file open as file 1.
struct CourseWorld {
    frontends::HeadlessHost host;
    pc::Machine machine{host};
    frame::CourseState state;
    frame::Lesson lesson{state, machine, std::string(kRecordLength, ' ')};
    std::optional<pc::RecordFile> open_text;  // nothing when it could not be read
    std::string label_text;                   // the course text file that labels refer to
    Problems problems;
};

class StepCheck;

// Reads sections of one course text file from a record pointer on, with the readers that the
// programs use. Past the end of the file a record reads as blanks: a range that reaches past
// it has already been reported.
class TextWalk {
  public:
    TextWalk(StepCheck& step, const pc::RecordFile& file, int pointer);
    TextWalk(const TextWalk&) = delete;  // its lesson refers to its own course state
    TextWalk& operator=(const TextWalk&) = delete;

    const std::string& file_name() const { return file_.name(); }
    int pointer() const { return pointer_; }
    int last_record() const { return whole(scratch_.text_last_record); }
    std::string record(int n) const {
        return n >= 1 && n <= file_.record_count() ? file_.record(n)
                                                   : std::string(kRecordLength, ' ');
    }

    // Whole records up to a record that starts with ">", which is stepped over. With
    // `through_last` a record at text_last_record is still read; without, it never is.
    Section records(bool through_last);
    // Two records a line (trailing blanks of the first removed) up to a ">" record, reading
    // on while the pair starts at or before text_last_record.
    Section pairs_through_last();
    // The shared section readers.
    Section trimmed() { return frame_reader(frame::read_section_trimmed); }
    Section paired() { return frame_reader(frame::read_section_paired); }
    Section marked() { return frame_reader(frame::read_section_marked); }
    // The sales call report's entries up to a ">" or ":" record, re-wrapped for the printer.
    Section report_section() { return frame_reader(modules::read_report_section); }
    // A page of the call phases menu.
    Section menu_page() { return frame_reader(modules::read_menu_page); }
    const frame::CourseState& state() const { return scratch_; }
    // The lines of the last section with placeholders put in place, re-wrapped to width W with
    // carried text at column C.
    Section rewrapped(Section section, int continuation, int width);
    // Whether a line of the last section holds the character.
    bool lines_hold(char c) const;

    // A problem when the section has more lines than rows first_row..last_row.
    void fits(const Section& section, int first_row, int last_row, const std::string& what);

  private:
    Section frame_reader(void (*reader)(frame::Lesson&, int&));
    bool add_line(int& count, std::string line);

    StepCheck& step_;
    pc::RecordFile file_;
    frame::CourseState scratch_;
    frame::Lesson lesson_;
    int pointer_;
    bool broken_ = false;  // a read failed: later sections are not checked
};

// One step as the driver will start it, with what its program's check needs.
class StepCheck {
  public:
    StepCheck(CourseWorld& world, std::string where, std::string program)
        : world_(world), where_(std::move(where)), program_(std::move(program)) {}

    const frame::CourseState& state() const { return world_.state; }
    const std::string& program() const { return program_; }
    void problem(const std::string& what) { world_.problems.add(where_ + ": " + what); }
    void problem_at(const std::string& file, int record, const std::string& what) {
        problem(pc::shown(file) + ", record " + std::to_string(record) + ": " + what);
    }

    // Module arguments, from 1.
    const std::string& arg(int n) const {
        const frame::CourseState& s = world_.state;
        return n == 1   ? s.module_arg1
               : n == 2 ? s.module_arg2
               : n == 3 ? s.module_arg3
                        : s.module_arg4;
    }
    long number_arg(int n) const { return frame::round_whole(frame::numeric_value(arg(n))); }

    // A problem for every argument given that the program does not read.
    void reads_args(std::initializer_list<int> read) {
        for (int n = 1; n <= 4; ++n)
            if (!arg(n).empty() && std::find(read.begin(), read.end(), n) == read.end())
                problem("module_arg" + std::to_string(n) + " is " + in_quotes(arg(n)) + ", but " +
                        program_ + " does not read it");
    }
    // The argument read as a whole number must be one of `known`.
    void known_numbers(int n, std::initializer_list<long> known, const std::string& meaning) {
        if (std::find(known.begin(), known.end(), number_arg(n)) == known.end())
            problem("module_arg" + std::to_string(n) + " is " + in_quotes(arg(n)) +
                    ", which is not " + meaning + " that " + program_ + " knows (" +
                    listing(known) + ")");
    }
    // The argument must be exactly one of `known`.
    void known_texts(int n, std::initializer_list<std::string> known, const std::string& meaning) {
        if (std::find(known.begin(), known.end(), arg(n)) == known.end())
            problem("module_arg" + std::to_string(n) + " is " + in_quotes(arg(n)) +
                    ", which is not " + meaning + " that " + program_ + " knows (" +
                    listing(known) + ")");
    }

    // A picture that the program loads: `file_prefix` + name, into a slot of `slot_bytes`,
    // placed with its top-left corner at each of `places`.
    void picture(const std::string& name, std::size_t slot_bytes,
                 const std::vector<Point>& places) {
        const std::string file = state().file_prefix + name;
        frame::PictureSlot slot(slot_bytes);
        try {
            frame::load_picture(world_.lesson, slot, file);
        } catch (const pc::CourseDataError& error) {
            problem(error.what());
            return;
        }
        for (const Point& place : places) on_screen(file, slot.bytes(), place);
    }
    // The picture in the course state's picture store, placed at `place`.
    void stored_picture(Point place) {
        if (state().frame_picture.empty()) {
            problem(program_ +
                    " places the picture store, which is empty: give the step (or [state]) "
                    "frame_picture = \"FILE.SCR\"");
            return;
        }
        on_screen(frame::kPictureStoreName, state().frame_picture, place);
    }
    // The 64-column font from the program drive.
    void font() {
        try {
            frame::load_font(world_.lesson);
        } catch (const pc::CourseDataError& error) {
            problem(error.what());
        }
    }

    // A course text file that the program opens itself (`file_prefix` + name).
    std::optional<pc::RecordFile> course_file(const std::string& name) {
        const std::string file = state().file_prefix + name;
        try {
            auto bytes = world_.machine.disk.read_all(file);
            if (bytes.size() % kRecordLength != 0)
                problem(pc::shown(file) + " is " + std::to_string(bytes.size()) +
                        " bytes long, not a whole number of 40-byte records");
            return pc::RecordFile(file, std::move(bytes));
        } catch (const pc::CourseDataError& error) {
            problem(error.what());
            return std::nullopt;
        }
    }
    // The program closes the course text file and leaves this one open for the steps after it.
    void leaves_open(const std::optional<pc::RecordFile>& file) { world_.open_text = file; }
    // The course text file that is open when the step starts must be `expected`, since the
    // program reads on in `expected` after it has opened it again.
    void reads_on_in(const std::optional<pc::RecordFile>& expected) {
        if (!expected || !world_.open_text || same_file(world_.open_text->name(), expected->name()))
            return;
        problem(program_ + " starts in the open course text file " +
                pc::shown(world_.open_text->name()) + " but reads on in " +
                pc::shown(expected->name()) + " after opening it again; give the step text = " +
                in_quotes(expected->name().substr(state().file_prefix.size())));
    }

    // The step's record range; a problem when it has none.
    bool has_range() {
        if (whole(state().text_first_record) >= 1) return true;
        problem(program_ +
                " shows course text, but the step has no record range (give records or label)");
        return false;
    }
    // The open course text file from text_first_record, or nothing when it cannot be read.
    std::optional<TextWalk> text() {
        if (!world_.open_text || !has_range()) return std::nullopt;
        return std::optional<TextWalk>(std::in_place, *this, *world_.open_text,
                                       whole(state().text_first_record));
    }
    // The whole range shown one record a row from first_row; it must end by last_row.
    void range_rows(int first_row, int last_row, const std::string& what) {
        if (!world_.open_text || !has_range()) return;
        const int first = whole(state().text_first_record),
                  count = whole(state().text_last_record) - first + 1;
        if (count > last_row - first_row + 1)
            problem_at(world_.open_text->name(), first,
                       what + " is " + std::to_string(count) + " records, one a row from row " +
                           std::to_string(first_row) + ", but only rows " +
                           std::to_string(first_row) + " to " + std::to_string(last_row) +
                           " hold it");
    }

    CourseWorld& world() { return world_; }

  private:
    template <class List>
    static std::string listing(const List& values) {
        std::string text;
        for (const auto& value : values) {
            if (!text.empty()) text += ", ";
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                text += value.empty() ? "empty" : in_quotes(value);
            else
                text += std::to_string(value);
        }
        return text;
    }

    bool same_file(const std::string& a, const std::string& b) const {
        const auto path_a = world_.machine.disk.find(a), path_b = world_.machine.disk.find(b);
        std::error_code ignored;
        return path_a && path_b && std::filesystem::equivalent(*path_a, *path_b, ignored);
    }

    void on_screen(const std::string& name, std::span<const std::uint8_t> block, Point place) {
        const auto shape = pc::image_block_shape(block);
        if (!shape) {
            problem(pc::shown(name) + " holds no picture");
            return;
        }
        const std::string off_screen = frame::off_screen_problem(name, *shape, place.x, place.y);
        if (!off_screen.empty()) problem(off_screen);
    }

    CourseWorld& world_;
    std::string where_;
    std::string program_;
};

TextWalk::TextWalk(StepCheck& step, const pc::RecordFile& file, int pointer)
    : step_(step),
      file_(file),
      scratch_(step.state()),
      lesson_{scratch_, step.world().machine, std::string(kRecordLength, ' ')},
      pointer_(pointer) {
    // A range past the end of the file has been reported; the readers stop at the file's end.
    scratch_.text_last_record =
        std::min(scratch_.text_last_record, static_cast<frame::Number>(file.record_count()));
}

bool TextWalk::add_line(int& count, std::string line) {
    if (count == frame::kTextLineCount - 1) {
        step_.problem(file_name() + ": the section that starts before record " +
                      std::to_string(pointer_) +
                      " needs more than 85 lines; end it sooner with a \">\" record");
        broken_ = true;
        return false;
    }
    scratch_.text_lines[static_cast<std::size_t>(++count)] = std::move(line);
    return true;
}

Section TextWalk::records(bool through_last) {
    Section section{pointer_, 0};
    if (broken_) return section;
    auto reading = [&] {
        return through_last ? pointer_ <= last_record() : pointer_ < last_record();
    };
    while (record(pointer_)[0] != '>' && reading())
        if (!add_line(section.lines, record(pointer_++))) return section;
    ++pointer_;
    scratch_.text_line_count = static_cast<frame::Number>(section.lines);
    return section;
}

Section TextWalk::pairs_through_last() {
    Section section{pointer_, 0};
    if (broken_) return section;
    while (record(pointer_)[0] != '>' && pointer_ <= last_record()) {
        std::string first_half = record(pointer_);
        first_half.erase(first_half.find_last_not_of(' ') + 1);
        if (!add_line(section.lines, first_half + record(pointer_ + 1))) return section;
        pointer_ += 2;
    }
    ++pointer_;
    scratch_.text_line_count = static_cast<frame::Number>(section.lines);
    return section;
}

Section TextWalk::frame_reader(void (*reader)(frame::Lesson&, int&)) {
    Section section{pointer_, 0};
    if (broken_) return section;
    step_.world().machine.files.open(frame::kCourseTextFile, file_);
    try {
        reader(lesson_, pointer_);
    } catch (const pc::CourseDataError& error) {
        step_.problem(error.what());
        broken_ = true;
        return section;
    }
    section.lines = whole(scratch_.text_line_count);
    return section;
}

Section TextWalk::rewrapped(Section section, int continuation, int width) {
    if (broken_) return section;
    try {
        frame::substitute_and_rewrap(scratch_, continuation, width);
    } catch (const pc::CourseDataError& error) {
        step_.problem(file_name() + ", record " + std::to_string(section.first_record) + ": " +
                      error.what());
        broken_ = true;
        return section;
    }
    section.lines = whole(scratch_.text_line_count);
    return section;
}

bool TextWalk::lines_hold(char c) const {
    for (int i = 1; i <= whole(scratch_.text_line_count); ++i)
        if (scratch_.text_lines[static_cast<std::size_t>(i)].find(c) != std::string::npos)
            return true;
    return false;
}

void TextWalk::fits(const Section& section, int first_row, int last_row, const std::string& what) {
    if (broken_ || section.lines <= last_row - first_row + 1) return;
    step_.problem_at(file_name(), section.first_record,
                     what + " has " + std::to_string(section.lines) + " lines, but only rows " +
                         std::to_string(first_row) + " to " + std::to_string(last_row) +
                         " hold it");
}

// ---- What each program needs ----------------------------------------------------------------

// The writing help page of both writing exercises: the section of help.dat at record 4,
// printed from row 4. Every read stops at the step's last record, also this one.
void check_writing_help(StepCheck& c, const std::optional<pc::RecordFile>& help) {
    if (!help) return;
    TextWalk page(c, *help, modules::writing::kWritingHelpRecord);
    const Section section = page.trimmed();
    page.fits(section, 4, 24, "the writing help page");
    if (page.record(page.pointer() - 1)[0] != '>')
        c.problem_at(
            help->name(), section.first_record,
            "the writing help page is cut at record " + std::to_string(page.last_record()) +
                ", the step's last record, which bounds every read (also of " + help->name() +
                "); end the help with a \">\" record before it, or give the step a longer range");
}

void check_agreement_screen(StepCheck& c) {
    c.reads_args({1});
    c.known_numbers(1, {1}, "a screen");
    c.font();
    c.picture("odis.scr", 550, {{25, 76}});
    c.picture("bj1.scr", 550, {{97, 76}});
    c.picture("tcus.scr", 550, {{165, 76}});
    c.picture("otak.scr", 550, {{247, 64}});
    if (c.number_arg(1) == 1) c.range_rows(16, 25, "the text under the panels");
}

void check_box_text(StepCheck& c) {
    c.reads_args({1});
    c.known_numbers(1, {1, 2, 3}, "a box layout");
    auto text = c.text();
    if (!text) return;
    struct Box {
        int top, bottom;
    };
    auto boxes = [&](std::initializer_list<Box> list) {
        int k = 0;
        for (const Box& box : list)
            text->fits(text->records(true), box.top, box.bottom,
                       "the text of box " + std::to_string(++k));
    };
    switch (c.number_arg(1)) {
        case 1:
            text->fits(text->pairs_through_last(), 2, 5, "the text above the boxes");
            boxes({{6, 16}, {9, 19}});
            text->fits(text->pairs_through_last(), 21, 24, "the text below the boxes");
            break;
        case 2:
            boxes({{5, 10}, {7, 12}, {9, 14}, {11, 16}, {13, 18}});
            break;
        case 3:
            text->fits(text->pairs_through_last(), 1, 4, "the text above the boxes");
            boxes({{5, 12}, {10, 17}, {15, 22}});
            break;
    }
}

// The interactive menu shows six pages, each without its last line: the introduction and the
// phase pages from row 6, the menu text from row 2, all down to row 24.
void check_call_phases_menu(StepCheck& c) {
    c.reads_args({1});
    c.known_texts(1, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "a variant");
    if (c.arg(1) != "1") return;
    auto text = c.text();
    if (!text) return;
    const char* names[] = {"the introduction page",   "the menu page",
                           "the page of phase one",   "the page of phase two",
                           "the page of phase three", "the page of phase four"};
    for (int page = 1; page <= 6; ++page) {
        Section section = text->menu_page();
        if (page == 4) section = text->rewrapped(section, 1, 39);
        const int shown = modules::menu_page_shown_lines(text->state());
        if (shown == 0)
            c.problem_at(text->file_name(), section.first_record,
                         std::string(names[page - 1]) +
                             " shows no line (a page shows its records but the last; "
                             "the range may hold fewer than six pages)");
        text->fits({section.first_record, shown}, page == 2 ? 2 : 6, 24, names[page - 1]);
    }
}

void check_framed_text(StepCheck& c) {
    constexpr std::size_t kBulletSlot = 102;
    c.reads_args({1, 2, 3, 4});
    c.known_texts(1, {"1", "2", "4", ""}, "a frame style");
    c.known_texts(4, {"2", "NOPROMPT", ""}, "a hand-back");
    const int row = static_cast<int>(c.number_arg(2)), column = static_cast<int>(c.number_arg(3));
    if (row < 1 || row > 25)
        c.problem("module_arg2 is " + in_quotes(c.arg(2)) + ": the start row must be 1 to 25");
    if (column < 1 || column > 39)
        c.problem("module_arg3 is " + in_quotes(c.arg(3)) + ": the start column must be 1 to 39");
    if (c.arg(1) == "1") c.stored_picture({4, 4});
    auto text = c.text();
    if (!text) return;
    // A "*" among the characters shown places the bullet picture over its cell.
    std::vector<Point> bullets;
    const int first = whole(c.state().text_first_record), last = whole(c.state().text_last_record);
    for (int n = first; n <= last; ++n) {
        const std::string record = text->record(n);
        for (int i = 1; i <= 40 - column && i <= kRecordLength; ++i)
            if (record[static_cast<std::size_t>(i - 1)] == '*')
                bullets.push_back({(column + i) * 8 - 18, (row + n - first) * 8 - 7});
    }
    c.picture("ALPO.scr", kBulletSlot, bullets);
    c.range_rows(row, 25, "the framed text");
}

void check_introduction_exercise(StepCheck& c) {
    c.reads_args({1});
    c.known_numbers(1, {1, 2}, "a criteria variant");
    const auto help = c.course_file(modules::writing::kHelpFileName);
    const auto own = c.course_file("un1a.dat");
    c.reads_on_in(own);
    auto text = c.text();
    if (text) {
        text->fits(text->rewrapped(text->paired(), 1, 77), 4, 11, "the exercise's first section");
        if (own) {
            TextWalk rest(c, *own, text->pointer());
            rest.fits(rest.paired(), 14, 17, "the criteria introduction");
            const char* kinds[] = {"criterion", "feedback for Y to criterion",
                                   "feedback for N to criterion"};
            for (int criterion = 1; criterion <= 3; ++criterion)
                for (const char* kind : kinds) {
                    const Section section = rest.rewrapped(rest.paired(), 1, 77);
                    const std::string what =
                        std::string("the ") + kind + " " + std::to_string(criterion);
                    rest.fits(section, 18, 21, what);
                    if (kind == kinds[0] && !rest.lines_hold(')'))
                        c.problem_at(rest.file_name(), section.first_record,
                                     what +
                                         " has no \")\"; the learner's Y or N goes two columns "
                                         "right of the last one");
                }
            rest.fits(rest.rewrapped(rest.paired(), 1, 77), 21, 23, "the try-again text");
        }
    }
    check_writing_help(c, help);
    c.leaves_open(own);
}

void check_picture_sequence(StepCheck& c) {
    constexpr std::size_t kSlotA = 2150, kSlotB = 2918, kSlotC = 6328;
    c.reads_args({1});
    c.known_numbers(1, {1, 2}, "a variant");
    const long variant = c.number_arg(1);
    // Every variant loads these three first; variant 2 then puts cab1.SCR into slot A and
    // cbpt.SCR into slot C.
    const std::vector<Point> none, trck{{0, 71}}, cbpt{{270, 8}}, engi{{0, 0}};
    std::vector<Point> engine_steps{{0, 0}};
    for (int p = 0; p <= 110; p += 10) engine_steps.push_back({p, 0});
    c.picture("trck.SCR", kSlotC, variant == 1 || variant == 2 ? trck : none);
    c.picture("cbpt.SCR", kSlotA, variant == 1 ? cbpt : none);
    c.picture("engi.SCR", kSlotB, variant == 1 ? engine_steps : variant == 2 ? engi : none);
    if (variant == 2) {
        c.picture("cab1.SCR", kSlotA, {{187, 8}});
        c.picture("cbpt.SCR", kSlotC, cbpt);
    }
    if (variant == 1 || variant == 2) c.picture("engc.SCR", kSlotC, {{0, 0}});
    auto text = c.text();
    if (!text || (variant != 1 && variant != 2)) return;
    // One record a row from row 11 (its last three characters run on into the next row); a
    // part ends after a record holding ">" or at the end of the range.
    const int first = text->pointer(), last = whole(c.state().text_last_record);
    int shown = 0, n = first;
    for (int part = 1; part <= variant && n <= last; ++part)
        for (bool end = false; !end && n <= last; ++n, ++shown)
            end = text->record(n).find('>') != std::string::npos;
    if (shown > 14)
        c.problem_at(text->file_name(), first,
                     "the text shows " + std::to_string(shown) +
                         " records, one a row from row 11, but only rows 11 to 24 hold them");
}

void check_picture_show_cnk(StepCheck& c) {
    constexpr std::size_t kSlotA = 9102, kSlotB = 2550;
    c.reads_args({});
    c.picture("CNKO.SCR", kSlotA, {{85, 60}});
    c.picture("CNK1.SCR", kSlotB, {{85, 60}});
    c.picture("Cnb2.SCR", kSlotA, {{85, 60}});
    c.picture("CNb3.SCR", kSlotB, {{85, 60}});
    c.picture("csit.scr", kSlotA, {{0, 30}});
    c.range_rows(20, 25, "the text under the closing picture");
}

void check_picture_show_grp(StepCheck& c) {
    constexpr std::size_t kSlot = 6224;
    c.reads_args({});
    c.picture("GRP3.SCR", kSlot, {{50, 23}});
    c.picture("GRP4.SCR", kSlot, {{50, 23}});
    auto text = c.text();
    if (!text) return;
    text->fits(text->records(false), 1, 15, "the first text block");
    text->fits(text->records(false), 16, 24, "the second text block");
    text->fits(text->records(false), 16, 24, "the third text block");
}

void check_pronoun_setup(StepCheck& c) {
    c.reads_args({});
    // Run it: the substitutions it fills are what later re-wrapped texts are measured with.
    frame::CourseState& s = c.world().state;
    const frame::Number next_step = s.next_step, quit_flag = s.quit_flag;
    const std::string prompt_position = s.prompt_position;
    s.next_step = 0;
    s.quit_flag = s.false_value;
    lesson_programs().find("pronoun_setup")->body(c.world().lesson);
    s.next_step = next_step;
    s.quit_flag = quit_flag;
    s.prompt_position = prompt_position;
}

void check_question_exercise(StepCheck& c) {
    c.reads_args({2, 3, 4});
    const auto variant = modules::question::variant_of(c.state());
    const auto help = c.course_file(modules::writing::kHelpFileName);
    const auto own = c.course_file(variant.course_text_name);
    c.reads_on_in(own);
    // The checklist takes rows 1 to b + 1, the question rows b + 2 to b + 4, feedback rows
    // b + 6 to 25.
    const int b = static_cast<int>(c.number_arg(2));
    if (b + 1 < 6)
        c.problem("module_arg2 is " + in_quotes(c.arg(2)) +
                  ": with a checklist that ends above row 6 no checklist item is asked");
    if (b + 4 > 24)
        c.problem("module_arg2 is " + in_quotes(c.arg(2)) + ": the question under check, on rows " +
                  std::to_string(b + 2) + " to " + std::to_string(b + 4) + ", must end by row 24");
    auto text = c.text();
    if (text) {
        text->fits(text->rewrapped(text->trimmed(), 1, 77), 1, 12, "the exercise's first section");
        if (variant.concepts_page) text->fits(text->trimmed(), 4, 24, "the concepts help page");
        if (own) {
            const int checklist = text->pointer();
            TextWalk rest(c, *own, checklist);
            rest.fits(rest.rewrapped(rest.trimmed(), 1, 77), 1, b + 1, "the checklist");
            TextWalk feedback(c, *own, checklist);
            feedback.marked();
            feedback.fits(feedback.marked(), b + 6, 25, "the feedback for a question with all Y");
            feedback.fits(feedback.marked(), b + 6, 25, "the feedback for a question with an N");
        }
    }
    check_writing_help(c, help);
    c.leaves_open(own);
}

void check_sales_call_report(StepCheck& c) {
    c.reads_args({1, 2});
    c.known_numbers(1, {1, 2, 3}, "a report kind");
    const frame::CourseState& s = c.state();
    // The cover page centres each text in a field of 45 characters.
    const std::string name = s.case_text_4 + " " + s.case_text_5;
    if (name.size() > 43)
        c.problem("the cover page name (case_text_4 and case_text_5) is longer than 43 characters");
    if (s.case_text_6.size() > 43)
        c.problem("case_text_6, the cover page's second line, is longer than 43 characters");
    auto text = c.text();
    if (!text) return;
    const int sections = c.number_arg(2) == 0 ? 3 : 2;
    for (int k = 1; k <= sections; ++k) {
        const Section section = text->report_section();
        if (section.lines == 0)
            c.problem_at(text->file_name(), section.first_record,
                         "section " + std::to_string(k) +
                             " of the report is empty (a section ends with \">\" or \":\")");
    }
}

// The layouts that the statement exercise knows: where its two pictures go and where the
// balloons end.
struct StatementLayout {
    long number;
    Point first, second;
    int balloon_bottom;
};
constexpr StatementLayout kStatementLayouts[] = {
    {1, {10, 80}, {230, 80}, 70}, {2, {10, 80}, {200, 80}, 70}, {3, {20, 75}, {180, 75}, 70},
    {5, {60, 75}, {180, 75}, 70}, {6, {1, 70}, {230, 53}, 65},
};

void check_statement_script(StepCheck& c, TextWalk& text, const StatementLayout& layout) {
    const std::string& speakers = c.arg(4);
    const int first = text.pointer(), last = whole(c.state().text_last_record);
    int pending = 0, widest = 0, statements = 0, block_start = first;
    for (int n = first; n <= last; ++n) {
        const std::string record = text.record(n);
        std::string line = record.substr(1);
        line.erase(0, line.find_first_not_of(' ') == std::string::npos
                          ? line.size()
                          : line.find_first_not_of(' '));
        line.erase(line.find_last_not_of(' ') + 1);
        ++pending;
        widest = std::max(widest, static_cast<int>(line.size()));
        if (pending >= static_cast<int>(c.state().work_text_1.size())) {
            c.problem_at(text.file_name(), block_start,
                         "the block collects more lines than work_text_1 holds; end it sooner");
            return;
        }
        const char code = record[0];
        if (code == '>') {
            ++statements;
            const char who =
                statements <= static_cast<int>(speakers.size()) ? speakers[statements - 1] : '0';
            const bool right = who >= '1' && who <= '9';
            const int most_lines = (layout.balloon_bottom - 8) / 8, most_width = right ? 31 : 33;
            if (pending > most_lines)
                c.problem_at(text.file_name(), block_start,
                             "the statement has " + std::to_string(pending) +
                                 " lines; its balloon holds " + std::to_string(most_lines));
            if (widest > most_width)
                c.problem_at(text.file_name(), block_start,
                             "the statement has a line of " + std::to_string(widest) +
                                 " characters; the " + (right ? "right" : "left") +
                                 " speaker's balloon holds " + std::to_string(most_width));
        }
        if ((code == 'T' || code == 'B') && pending > 2)
            c.problem_at(text.file_name(), block_start,
                         std::string(code == 'T' ? "the title" : "the caption") + " has " +
                             std::to_string(pending) + " lines; only the first two are shown");
        if (code == '>' || code == '<' || code == 'T' || code == 'B' || code == 'I') {
            pending = 0;
            widest = 0;
            block_start = n + 1;
        }
    }
    if (pending > 0)
        c.problem_at(text.file_name(), block_start,
                     "records " + std::to_string(block_start) + " to " + std::to_string(last) +
                         " end no block (no \">\", \"<\", \"T\", \"B\" or \"I\" record after them) "
                         "and are never shown");
    for (std::size_t i = 0; i < speakers.size(); ++i)
        if (speakers[i] < '0' || speakers[i] > '9') {
            c.problem("module_arg4 is " + in_quotes(speakers) +
                      ": each character names a speaker, 0 for the left one and 1 to 9 "
                      "for the right one");
            break;
        }
}

void check_statement_exercise(StepCheck& c) {
    c.reads_args({1, 2, 3, 4});
    c.known_numbers(1, {1, 2, 3, 4, 5, 6}, "a layout");
    const long number = c.number_arg(1);
    const auto* layout = std::find_if(std::begin(kStatementLayouts), std::end(kStatementLayouts),
                                      [&](const StatementLayout& l) { return l.number == number; });
    if (layout == std::end(kStatementLayouts)) return;  // nothing is drawn
    Point first_place = layout->first;
    if (number == 3 && c.arg(2) == "SILM") first_place.x = 1;  // that speaker stands further left
    if (!c.arg(2).empty())
        c.picture(c.arg(2) + ".scr", modules::statement::kFirstPictureBytes, {first_place});
    if (!c.arg(3).empty())
        c.picture(c.arg(3) + ".scr", modules::statement::kSecondPictureBytes, {layout->second});
    if (auto text = c.text()) check_statement_script(c, *text, *layout);
}

// Variant A prints each record without its first two characters, running on from row 2,
// column 4; the staircase starts below row 6.
void check_steps_diagram(StepCheck& c) {
    const char letter = c.arg(1).empty() ? '\0' : c.arg(1)[0];
    if (letter != 'A' && letter != 'B' && letter != 'C')
        c.problem("module_arg1 is " + in_quotes(c.arg(1)) +
                  ", which does not start with a variant that steps_diagram knows "
                  "(\"A\", \"B\", \"C\")");
    c.reads_args({1, 2});
    if (letter != 'A') return;  // the paths are drawn over the staircase: no text, no labels
    c.known_texts(2, {"1", "2", "3"}, "a step under discussion");
    if (!c.has_range()) return;
    const int count = whole(c.state().text_last_record) - whole(c.state().text_first_record) + 1;
    const int last_row = 2 + (3 + 38 * std::max(count, 0) - 1) / 40;
    if (count > 0 && last_row > 6)
        c.problem("the text above the staircase, " + std::to_string(count) +
                  " records of 38 characters from row 2, column 4, "
                  "reaches row " +
                  std::to_string(last_row) + "; it must end by row 6");
}

void check_text_page(StepCheck& c) {
    c.reads_args({1});
    c.known_texts(1, {"S", "U", ""}, "a hand-back");
    c.stored_picture({0, 0});
    c.range_rows(12, 25, "the text of the page");
}

struct ProgramCheck {
    const char* program;
    void (*check)(StepCheck&);
};

// Every lesson program and what a step that starts it must give.
constexpr ProgramCheck kProgramChecks[] = {
    {"agreement_screen", check_agreement_screen},
    {"box_text", check_box_text},
    {"call_phases_menu", check_call_phases_menu},
    {"framed_text", check_framed_text},
    {"introduction_exercise", check_introduction_exercise},
    {"picture_sequence", check_picture_sequence},
    {"picture_show_cnk", check_picture_show_cnk},
    {"picture_show_grp", check_picture_show_grp},
    {"pronoun_setup", check_pronoun_setup},
    {"question_exercise", check_question_exercise},
    {"sales_call_report", check_sales_call_report},
    {"statement_exercise", check_statement_exercise},
    {"steps_diagram", check_steps_diagram},
    {"text_page", check_text_page},
};

// ---- Following the course script ------------------------------------------------------------

std::optional<pc::RecordFile> read_course_text(CourseWorld& world, const std::string& where,
                                               const std::string& name) {
    try {
        auto bytes = world.machine.disk.read_all(name);
        if (bytes.size() % kRecordLength != 0)
            world.problems.add(where + ": " + pc::shown(name) + " is " +
                               std::to_string(bytes.size()) +
                               " bytes long, not a whole number of 40-byte records");
        return pc::RecordFile(name, std::move(bytes));
    } catch (const pc::CourseDataError& error) {
        world.problems.add(where + ": " + error.what());
        return std::nullopt;
    }
}

std::optional<std::pair<int, int>> label_range(CourseWorld& world, const std::string& where,
                                               const std::string& text, const std::string& label) {
    const std::string table = course_data::labels_file_for(text).string();
    try {
        if (!world.machine.disk.find(table)) {
            world.problems.add(where + ": the label " + pc::quoted_utf8(label) +
                               " needs the label table " + pc::shown(table) + " beside " +
                               pc::shown(text));
            return std::nullopt;
        }
        const auto bytes = world.machine.disk.read_all(table);
        const auto labels =
            course_data::parse_labels(std::string(bytes.begin(), bytes.end()), table);
        auto it = labels.find(label);
        if (it == labels.end()) {
            world.problems.add(where + ": " + pc::shown(text) + " has no label " +
                               pc::quoted_utf8(label));
            return std::nullopt;
        }
        return std::pair{it->second.first, it->second.last};
    } catch (const pc::CourseDataError& error) {
        world.problems.add(where + ": " + error.what());
        return std::nullopt;
    }
}

void apply_values(CourseWorld& world, const StateValues& values) {
    for (const auto& entry : values.entries) {
        StateValues one{{entry}};
        try {
            apply_state_values(one, world.state, [&](const std::string& file, const std::string&) {
                return picture_file_data(world.machine.disk.read_all(file), file);
            });
        } catch (const pc::CourseDataError& error) {
            world.problems.add(entry.where + ": " + error.what());
        }
    }
}

bool same_file(const pc::Disk& disk, const std::string& a, const std::string& b) {
    try {
        const auto path_a = disk.find(a), path_b = disk.find(b);
        std::error_code ignored;
        return path_a && path_b && std::filesystem::equivalent(*path_a, *path_b, ignored);
    } catch (const pc::CourseDataError&) {
        return false;
    }
}

// Sets up the step as the driver does: its course text file, arguments, record range and
// state values.
void prepare_step(CourseWorld& world, const Step& step, const std::string& where) {
    frame::CourseState& s = world.state;
    if (step.text) {
        world.open_text = read_course_text(world, where, s.file_prefix + *step.text);
        world.label_text = *step.text;
    }
    const std::array<std::string, 4> args = step.args.value_or(std::array<std::string, 4>{});
    s.module_arg1 = args[0];
    s.module_arg2 = args[1];
    s.module_arg3 = args[2];
    s.module_arg4 = args[3];
    std::optional<std::pair<int, int>> range = step.records;
    if (step.label) {
        range = label_range(world, where, world.label_text, *step.label);
        if (range && world.open_text &&
            !same_file(world.machine.disk, world.label_text, world.open_text->name()))
            world.problems.add(where + ": the label " + pc::quoted_utf8(*step.label) +
                               " names records of " + pc::shown(world.label_text) +
                               ", but the open course text file is " +
                               pc::shown(world.open_text->name()) +
                               " (left open by an earlier step); give the step text = " +
                               in_quotes(world.label_text));
    }
    if (range) {
        s.text_first_record = static_cast<frame::Number>(range->first);
        s.text_last_record = static_cast<frame::Number>(range->second);
        if (range->first < 1)
            world.problems.add(where + ": the record range starts at " +
                               std::to_string(range->first) + "; records are numbered from 1");
        const int records = world.open_text ? world.open_text->record_count() : 0;
        if (world.open_text && range->second > records)
            world.problems.add(where + ": the records " + std::to_string(range->first) + "-" +
                               std::to_string(range->second) + " reach past the end of " +
                               world.open_text->name() + ", which has " + std::to_string(records) +
                               " records");
    }
    apply_values(world, step.state);
    s.quit_flag = s.false_value;
}

}  // namespace

int check_course(const std::filesystem::path& script_file, std::ostream& out, std::ostream& err) {
    CourseScript script;
    try {
        script = load_course_script(script_file);
    } catch (const pc::CourseDataError& error) {
        err << "course: " << error.what() << "\n";
        return 1;
    }
    CourseWorld world;
    world.machine.disk.set_default_directory(script.data_dir);
    for (const auto& [letter, dir] : script.drives) world.machine.disk.map_drive(letter, dir);
    const frame::ProgramRegistry programs = lesson_programs();

    apply_values(world, script.state);
    world.open_text = read_course_text(world, script.file.filename().string(), script.text);
    world.label_text = script.text;
    int number = 0;
    for (const auto& step : script.steps) {
        ++number;
        const std::string where =
            step.where + " (step " + std::to_string(number) + ", " + step.program + ")";
        prepare_step(world, step, where);
        if (programs.find(step.program) == nullptr) {
            world.problems.add(where + ": there is no program called \"" + step.program +
                               "\"; `course list` shows them");
            continue;
        }
        for (const auto& entry : kProgramChecks)
            if (step.program == entry.program) {
                StepCheck check(world, where, step.program);
                entry.check(check);
            }
    }

    const auto& problems = world.problems.lines();
    for (const auto& problem : problems) out << problem << "\n";
    if (!problems.empty()) {
        out << "course: " << problems.size() << " problem" << (problems.size() == 1 ? "" : "s")
            << " in " << script_file.string() << "\n";
        return 1;
    }
    out << "course: " << script_file.string() << " is ready: " << script.steps.size()
        << " steps checked\n";
    return 0;
}

std::vector<std::string> checked_programs() {
    std::vector<std::string> names;
    for (const auto& entry : kProgramChecks) names.push_back(entry.program);
    return names;
}

}  // namespace driver
