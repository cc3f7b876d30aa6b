// course check: everything a course needs is there, and fits, before a learner meets it.
//
// The checker follows the course script as the driver runs it: the course state after each
// step's values, the course text file that is open (a program may leave its own file open)
// and the record range. It then checks each step against its program's description (what the
// program registered with it): the module arguments it reads and the values it knows, the
// files it reads, the pictures it loads (each into a slot of the program's size and placed
// where the program places it) and the sections of course text it reads, which must fit the
// rows the program gives them.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "driver/authoring.h"
#include "driver/course_driver.h"
#include "driver/course_script.h"
#include "driver/session.h"
#include "frame/course_text.h"
#include "frame/labels.h"
#include "frame/pictures.h"
#include "frame/program_description.h"
#include "frame/small_font.h"
#include "platform/frontends/headless/headless_host.h"
#include "platform/pc/disk.h"
#include "platform/pc/errors.h"
#include "platform/pc/machine.h"
#include "platform/pc/shown_text.h"

namespace driver {
namespace {

constexpr int kRecordLength = pc::RecordFile::record_length;

using frame::in_quotes;
using frame::Section;

int whole(double value) { return static_cast<int>(frame::round_whole(value)); }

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
    frame::LabelTables labels{machine.disk};
    Problems problems;
    Problems warnings;  // what runs, but will not look as the author meant
    // The graphics palette in force (a run starts with 1) and the step that set it.
    int palette = 1;
    std::string palette_set_by;
};

std::string palette_name(int palette) {
    return palette == 0 ? "palette 0 (green, red, brown)" : "palette 1 (cyan, magenta, light grey)";
}

// A course text file read whole from the course disk; a problem when it cannot be read.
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

bool same_file(const pc::Disk& disk, const std::string& a, const std::string& b) {
    if (a == b) return true;
    try {
        const auto path_a = disk.find(a), path_b = disk.find(b);
        std::error_code ignored;
        return path_a && path_b && std::filesystem::equivalent(*path_a, *path_b, ignored);
    } catch (const pc::CourseDataError&) {
        return false;
    }
}

class StepCheck;

// A warning when a record that a program shows as written holds a placeholder.
void literal_placeholder(frame::StepNeeds& step, const std::string& record, const std::string& file,
                         int n, const std::string& what) {
    const std::string placeholder = frame::first_placeholder(record);
    if (!placeholder.empty())
        step.warning_at(file, n,
                        what + " holds \"" + placeholder + "\", which " + step.program() +
                            " shows as written (it puts no substitutions in here): write the "
                            "words themselves");
}

// Reads sections of one course text file from a record pointer on, with the readers that the
// programs use. Past the end of the file a record reads as blanks: a range that reaches past
// it has already been reported.
class FileWalk : public frame::TextWalk {
  public:
    FileWalk(StepCheck& step, const pc::RecordFile& file, int pointer);
    FileWalk(const FileWalk&) = delete;  // its lesson refers to its own course state
    FileWalk& operator=(const FileWalk&) = delete;

    const std::string& file_name() const override { return file_.name(); }
    int pointer() const override { return pointer_; }
    int last_record() const override { return whole(scratch_.text_last_record); }
    std::string record(int n) const override {
        return n >= 1 && n <= file_.record_count() ? file_.record(n)
                                                   : std::string(kRecordLength, ' ');
    }
    const frame::CourseState& state() const override { return scratch_; }

    Section records(bool through_last) override;
    Section pairs_through_last() override;
    Section read(frame::SectionReader reader) override;
    Section rewrapped(Section section, int continuation, int width) override;
    bool lines_hold(char c) const override;
    void fits(const Section& section, int first_row, int last_row,
              const std::string& what) override;
    void as_written(const Section& section, const std::string& what) override;
    void substitutions_filled(const Section& section, const std::string& what) override;

  private:
    bool add_line(int& count, std::string line);

    StepCheck& step_;
    pc::RecordFile file_;
    frame::CourseState scratch_;
    frame::Lesson lesson_;
    int pointer_;
    bool broken_ = false;  // a read failed: later sections are not checked
};

// One step as the driver will start it, checked against its program's description.
class StepCheck : public frame::StepNeeds {
  public:
    StepCheck(CourseWorld& world, std::string where, std::string program)
        : world_(world), where_(std::move(where)), program_(std::move(program)) {}

    const frame::CourseState& state() const override { return world_.state; }
    const std::string& program() const override { return program_; }
    void problem(const std::string& what) override { world_.problems.add(where_ + ": " + what); }
    void warning(const std::string& what) override {
        world_.warnings.add(where_ + ": warning: " + what);
    }

    bool has_range() override {
        if (whole(state().text_first_record) >= 1) return true;
        problem(program_ +
                " shows course text, but the step has no record range (give records or label)");
        return false;
    }
    std::unique_ptr<frame::TextWalk> text() override {
        if (!world_.open_text || !has_range()) return nullptr;
        return walk(*world_.open_text, whole(state().text_first_record));
    }
    std::unique_ptr<frame::TextWalk> walk(const pc::RecordFile& file, int pointer) override {
        return std::make_unique<FileWalk>(*this, file, pointer);
    }
    const pc::RecordFile* file(const std::string& name) override {
        auto [entry, first_use] = files_.try_emplace(name);
        if (first_use) entry->second = read_course_text(world_, where_, state().file_prefix + name);
        return entry->second ? &*entry->second : nullptr;
    }
    void range_rows(int first_row, int last_row, const std::string& what) override {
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

    void range_as_written(const std::string& what) override {
        if (!world_.open_text || !has_range()) return;
        const int first = whole(state().text_first_record);
        const int last = std::min(first + range_records() - 1, world_.open_text->record_count());
        for (int n = first; n <= last; ++n)
            literal_placeholder(*this, world_.open_text->record(n), world_.open_text->name(), n,
                                what);
    }

    // The walk over what the description says, in the order the program needs it.
    void check(const frame::Program& program) {
        const frame::ProgramDescription& d = program.description;
        reads_args(d.arguments);
        for (const auto& values : d.known_values) known(values);
        for (const auto& limits : d.limits) within(limits);
        for (const auto& name : d.files) file(name);
        const std::string own = d.own_text ? d.own_text(state()) : "";
        if (!own.empty()) reads_on_in(file(own));
        if (d.font) font();
        if (d.palette)
            if (const auto palette = d.palette(state())) {
                world_.palette = *palette;
                world_.palette_set_by = where_;
            }
        if (d.pictures)
            for (const auto& use : d.pictures(state(), [this](int n) { return open_record(n); }))
                picture(use);
        if (d.text) d.text(*this);
        if (!own.empty()) leaves_open(file(own));
        if (d.runs_in_check) run(program);
    }

    CourseWorld& world() { return world_; }

  private:
    // A problem for every argument given that the program does not read.
    void reads_args(const std::vector<int>& read) {
        for (int n = 1; n <= 4; ++n)
            if (!arg(n).empty() && std::ranges::find(read, n) == read.end())
                problem("module_arg" + std::to_string(n) + " is " + in_quotes(arg(n)) + ", but " +
                        program_ + " does not read it");
    }

    // The program reads on in its own file after it has opened it again, so that file must be
    // the one open when the step starts.
    void reads_on_in(const pc::RecordFile* own) {
        if (own == nullptr || !world_.open_text ||
            same_file(world_.machine.disk, world_.open_text->name(), own->name()))
            return;
        problem(program_ + " starts in the open course text file " +
                pc::shown(world_.open_text->name()) + " but reads on in " + pc::shown(own->name()) +
                " after opening it again; give the step text = " +
                in_quotes(own->name().substr(state().file_prefix.size())));
    }
    // The program closes the course text file and leaves its own open for the steps after it.
    void leaves_open(const pc::RecordFile* own) {
        world_.open_text = own ? std::optional<pc::RecordFile>(*own) : std::nullopt;
    }

    void font() {
        try {
            frame::load_font(world_.lesson);
        } catch (const pc::CourseDataError& error) {
            problem(error.what());
        }
    }

    void picture(const frame::PictureUse& use) {
        if (use.picture_store) {
            if (state().frame_picture.empty()) {
                problem(program_ +
                        " places the picture store, which is empty: give the step (or [state]) "
                        "frame_picture = \"FILE.SCR\"");
                return;
            }
            for (const auto& place : use.places)
                on_screen(frame::kPictureStoreName, state().frame_picture, place);
            return;
        }
        const std::string file = state().file_prefix + use.file;
        frame::PictureSlot slot(use.slot_bytes);
        try {
            frame::load_picture(world_.lesson, slot, file);
        } catch (const pc::CourseDataError& error) {
            problem(error.what());
            return;
        }
        for (const auto& place : use.places) on_screen(file, slot.bytes(), place);
        if (!use.places.empty()) in_palette(file);
    }

    // A warning when the picture file says which palette its colours were painted for and
    // the screen shows it in the other one.
    void in_palette(const std::string& file) {
        std::optional<int> made_for;
        try {
            made_for = frame::painted_palette(world_.machine.disk.read_all(file));
        } catch (const pc::CourseDataError&) {
            return;  // it loaded a moment ago; a problem reading it again is no news
        }
        if (!made_for || *made_for == world_.palette) return;
        const std::string set_by = world_.palette_set_by.empty()
                                       ? "as every run starts"
                                       : "set by " + world_.palette_set_by;
        warning(pc::shown(file) + " was painted in " + palette_name(*made_for) + ", but " +
                program_ + " shows it in " + palette_name(world_.palette) + " (" + set_by +
                "), so its colours change: paint it again in " + palette_name(world_.palette) +
                " and make it with `course picture from-png`, or show it on a screen with " +
                "palette " + std::to_string(*made_for));
    }

    void on_screen(const std::string& name, std::span<const std::uint8_t> block,
                   frame::ScreenPlace place) {
        const auto shape = pc::image_block_shape(block);
        if (!shape) {
            problem(pc::shown(name) + " holds no picture");
            return;
        }
        const std::string off_screen = frame::off_screen_problem(name, *shape, place.x, place.y);
        if (!off_screen.empty()) problem(off_screen);
    }

    std::string open_record(int n) const {
        const auto& text = world_.open_text;
        return text && n >= 1 && n <= text->record_count() ? text->record(n)
                                                           : std::string(kRecordLength, ' ');
    }

    // Runs the program on the course state as the check follows it; the driver's prompt and
    // the quit flag stay as they were.
    void run(const frame::Program& program) {
        frame::CourseState& s = world_.state;
        const frame::Number next_step = s.next_step, quit_flag = s.quit_flag;
        const std::string prompt_position = s.prompt_position;
        s.next_step = 0;
        s.quit_flag = s.false_value;
        program.body(world_.lesson);
        s.next_step = next_step;
        s.quit_flag = quit_flag;
        s.prompt_position = prompt_position;
    }

    CourseWorld& world_;
    std::string where_;
    std::string program_;
    std::map<std::string, std::optional<pc::RecordFile>> files_;  // read for this step
};

FileWalk::FileWalk(StepCheck& step, const pc::RecordFile& file, int pointer)
    : step_(step),
      file_(file),
      scratch_(step.state()),
      lesson_{scratch_, step.world().machine, std::string(kRecordLength, ' ')},
      pointer_(pointer) {
    // A range past the end of the file has been reported; the readers stop at the file's end.
    scratch_.text_last_record =
        std::min(scratch_.text_last_record, static_cast<frame::Number>(file.record_count()));
}

bool FileWalk::add_line(int& count, std::string line) {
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

Section FileWalk::records(bool through_last) {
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

Section FileWalk::pairs_through_last() {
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

Section FileWalk::read(frame::SectionReader reader) {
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

Section FileWalk::rewrapped(Section section, int continuation, int width) {
    if (broken_) return section;
    substitutions_filled(section, "the section");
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

void FileWalk::as_written(const Section& section, const std::string& what) {
    if (broken_) return;
    for (int n = section.first_record; n < pointer_ && n <= file_.record_count(); ++n)
        literal_placeholder(step_, file_.record(n), file_name(), n, what);
}

void FileWalk::substitutions_filled(const Section& section, const std::string& what) {
    if (broken_) return;
    for (int n = section.first_record; n < pointer_ && n <= file_.record_count(); ++n) {
        std::set<int> noted;
        for (const int digit : frame::placeholder_digits(file_.record(n)))
            if (scratch_.substitutions[static_cast<std::size_t>(digit)].empty() &&
                noted.insert(digit).second)
                step_.warning_at(file_name(), n,
                                 what + " uses &" + std::to_string(digit) +
                                     ", which is empty at this step and shows as nothing: give "
                                     "[state] substitutions, or the case text that "
                                     "pronoun_setup puts there, in a step before");
    }
}

bool FileWalk::lines_hold(char c) const {
    for (int i = 1; i <= whole(scratch_.text_line_count); ++i)
        if (scratch_.text_lines[static_cast<std::size_t>(i)].find(c) != std::string::npos)
            return true;
    return false;
}

void FileWalk::fits(const Section& section, int first_row, int last_row, const std::string& what) {
    if (broken_ || section.lines <= last_row - first_row + 1) return;
    step_.problem_at(file_name(), section.first_record,
                     what + " has " + std::to_string(section.lines) + " lines, but only rows " +
                         std::to_string(first_row) + " to " + std::to_string(last_row) +
                         " hold it");
}

// ---- Following the course script ------------------------------------------------------------

// Sets up a step as the driver does, noting every problem of its files, label and range.
class CheckedStep : public StepWorld {
  public:
    CheckedStep(CourseWorld& world, std::string where) : world_(world), where_(std::move(where)) {}

    void open_text(const std::string& name) override {
        world_.open_text = read_course_text(world_, where_, world_.state.file_prefix + name);
        world_.label_text = name;
    }

    std::optional<std::pair<int, int>> records(const Step& step) override {
        std::optional<std::pair<int, int>> range = step.records;
        if (step.label) {
            range = label_range(*step.label);
            if (range && world_.open_text &&
                !same_file(world_.machine.disk, world_.label_text, world_.open_text->name()))
                problem("the label " + pc::quoted_utf8(*step.label) + " names records of " +
                        pc::shown(world_.label_text) + ", but the open course text file is " +
                        pc::shown(world_.open_text->name()) +
                        " (left open by an earlier step); give the step text = " +
                        in_quotes(world_.label_text));
        }
        if (!range) return range;
        if (range->first < 1)
            problem("the record range starts at " + std::to_string(range->first) +
                    "; records are numbered from 1");
        const int records = world_.open_text ? world_.open_text->record_count() : 0;
        if (world_.open_text && range->second > records)
            problem("the records " + std::to_string(range->first) + "-" +
                    std::to_string(range->second) + " reach past the end of " +
                    world_.open_text->name() + ", which has " + std::to_string(records) +
                    " records");
        return range;
    }

    // Each value on its own, so that every bad one is noted.
    void apply_values(const StateValues& values, frame::CourseState& state) override {
        for (const auto& entry : values.entries) {
            try {
                apply_state_values_from(world_.machine.disk, StateValues{{entry}}, state);
            } catch (const pc::CourseDataError& error) {
                world_.problems.add(error.what());
            }
        }
    }

  private:
    std::optional<std::pair<int, int>> label_range(const std::string& label) {
        try {
            const frame::LabelRange range = world_.labels.find(world_.label_text, label);
            return std::pair{range.first, range.last};
        } catch (const pc::CourseDataError& error) {
            problem(error.what());
            return std::nullopt;
        }
    }

    void problem(const std::string& what) { world_.problems.add(where_ + ": " + what); }

    CourseWorld& world_;
    std::string where_;
};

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

    CheckedStep(world, script.file.filename().string()).apply_values(script.state, world.state);
    world.open_text = read_course_text(world, script.file.filename().string(), script.text);
    world.label_text = script.text;
    int number = 0;
    for (const auto& step : script.steps) {
        ++number;
        const std::string where =
            step.where + " (step " + std::to_string(number) + ", " + step.program + ")";
        CheckedStep set_up(world, where);
        set_up_step(step, world.state, set_up);
        const frame::Program* program = programs.find(step.program);
        if (program == nullptr) {
            world.problems.add(where + ": there is no program called \"" + step.program +
                               "\"; `course list` shows them");
            continue;
        }
        StepCheck(world, where, step.program).check(*program);
    }

    const auto& problems = world.problems.lines();
    const auto& warnings = world.warnings.lines();
    for (const auto& problem : problems) out << problem << "\n";
    for (const auto& warning : warnings) out << warning << "\n";
    if (!problems.empty()) {
        out << "course: " << problems.size() << " problem" << (problems.size() == 1 ? "" : "s")
            << " in " << script_file.string() << "\n";
        return 1;
    }
    out << "course: " << script_file.string() << " is ready";
    if (!warnings.empty())
        out << ", with " << warnings.size() << " warning" << (warnings.size() == 1 ? "" : "s");
    out << ": " << script.steps.size() << " steps checked\n";
    return 0;
}

}  // namespace driver
