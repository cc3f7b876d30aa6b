// What a lesson program needs from the step that starts it: the module arguments it reads and
// the values it knows, the course text files, pictures and font it loads (each picture with
// its slot size and its places on the screen), the rows its course text must fit and the
// course text file it leaves open. Each program keeps its description in its own directory and
// reads its figures from it; `course check` follows a course script with the descriptions, and
// the tests read them too.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/course_state.h"
#include "frame/lesson.h"
#include "platform/pc/disk.h"

namespace frame {

// A pixel of the graphics screen: where a picture's top-left corner goes.
struct ScreenPlace {
    int x = 0;
    int y = 0;
};

// A picture that a program loads into a slot and places at each of `places`.
struct PictureUse {
    std::string file;            // after file_prefix
    std::size_t slot_bytes = 0;  // the slot's size: a larger picture does not load
    std::vector<ScreenPlace> places;
    bool picture_store = false;  // the course state's picture store instead of a file
};

// The values that a module argument may take: exactly one of `texts`, or read as a whole
// number one of `numbers`.
struct KnownValues {
    int argument = 0;     // 1 to 4
    std::string meaning;  // what a value names, for messages: "a box layout"
    std::vector<std::string> texts;
    std::vector<long> numbers;
};

// A module argument read as a whole number that must lie from `least` to `most`.
struct ArgumentLimits {
    int argument = 0;
    long least = 0;
    long most = 0;
    std::string meaning;  // "the start row"
};

// Lines of course text as a program reads them: where they start and how many there are.
struct Section {
    int first_record = 0;
    int lines = 0;
};

// A section reader of the frame or of a program: reads the section at the record pointer
// into text_lines and moves the pointer past it.
using SectionReader = void (*)(Lesson&, int&);

// Sections of one course text file read from a record pointer on, as a check follows them.
class TextWalk {
  public:
    virtual ~TextWalk() = default;

    virtual const std::string& file_name() const = 0;
    virtual int pointer() const = 0;
    // text_last_record, or the file's last record when the range reaches past it.
    virtual int last_record() const = 0;
    // Record n; past the end of the file it reads as blanks.
    virtual std::string record(int n) const = 0;
    // The course state after the last section read (text_lines, text_line_count).
    virtual const CourseState& state() const = 0;

    // Whole records up to a record that starts with ">", which is stepped over. With
    // `through_last` a record at text_last_record is still read; without, it never is.
    virtual Section records(bool through_last) = 0;
    // Two records a line (trailing blanks of the first removed) up to a ">" record, reading
    // on while the pair starts at or before text_last_record.
    virtual Section pairs_through_last() = 0;
    // The section that `reader` reads.
    virtual Section read(SectionReader reader) = 0;
    Section trimmed();
    Section paired();
    Section marked();
    // The lines of the last section with placeholders put in place, re-wrapped to `width`
    // with carried text at column `continuation`.
    virtual Section rewrapped(Section section, int continuation, int width) = 0;
    // Whether a line of the last section holds the character.
    virtual bool lines_hold(char c) const = 0;
    // A problem when the section has more lines than rows first_row..last_row.
    virtual void fits(const Section& section, int first_row, int last_row,
                      const std::string& what) = 0;
    // A warning for each record of the last section (from its first record up to the
    // pointer) that holds a placeholder: the program shows it as written.
    virtual void as_written(const Section& section, const std::string& what) = 0;
    // A warning for each record of the last section that uses a substitution that is empty
    // in the course state; `rewrapped` notes these itself.
    virtual void substitutions_filled(const Section& section, const std::string& what) = 0;
};

// One step of a course script as a check sees it, with its program's description.
class StepNeeds {
  public:
    virtual ~StepNeeds() = default;

    virtual const CourseState& state() const = 0;
    virtual const std::string& program() const = 0;
    // Notes a problem of this step.
    virtual void problem(const std::string& what) = 0;
    void problem_at(const std::string& file, int record, const std::string& what);
    // Notes something that will not look as the author meant, though the course runs.
    virtual void warning(const std::string& what) = 0;
    void warning_at(const std::string& file, int record, const std::string& what);

    // Module argument n (1 to 4), as text and as a whole number.
    const std::string& arg(int n) const;
    long number_arg(int n) const;
    // A problem when the argument is not one of the known values.
    void known(const KnownValues& values);
    // A problem when the argument is outside its limits.
    void within(const ArgumentLimits& limits);

    // Whether the step has a record range; a problem when it has none.
    virtual bool has_range() = 0;
    // The open course text file from text_first_record; nothing when the step has no range or
    // the file cannot be read.
    virtual std::unique_ptr<TextWalk> text() = 0;
    // `file` from record `pointer` on.
    virtual std::unique_ptr<TextWalk> walk(const pc::RecordFile& file, int pointer) = 0;
    // A course text file that the program reads itself (one of its description's files or its
    // own text); nothing when it cannot be read.
    virtual const pc::RecordFile* file(const std::string& name) = 0;
    // The whole range shown one record a row from first_row; a problem when it does not end
    // by last_row.
    virtual void range_rows(int first_row, int last_row, const std::string& what) = 0;
    // The number of records in the step's range; 0 when it has none.
    int range_records() const;
    // A warning for each record of the range that holds a placeholder, for a program that
    // shows the range as written.
    virtual void range_as_written(const std::string& what) = 0;
};

// The record of the step's course text file at a record number (blanks where there is none).
using RecordAt = std::function<std::string(int)>;

struct ProgramDescription {
    // The module arguments it reads (1 to 4) and the values it knows.
    std::vector<int> arguments;
    std::vector<KnownValues> known_values;
    std::vector<ArgumentLimits> limits;
    // Course text files it reads itself besides its own text (after file_prefix).
    std::vector<std::string> files;
    // The course text file that it opens itself, reads on in from the step's record pointer
    // and leaves open for the steps after it (after file_prefix); none when not given.
    std::function<std::string(const CourseState&)> own_text;
    // Whether it loads the 64-column font from the program drive.
    bool font = false;
    // The pictures it loads, in order, for a step with this course state and course text.
    std::function<std::vector<PictureUse>(const CourseState&, const RecordAt&)> pictures;
    // Its course text: the sections it reads and the rows they must fit, and anything else
    // about the step that only it knows.
    std::function<void(StepNeeds&)> text;
    // The palette (0 or 1) that its graphics screen sets for a step with this course state;
    // nothing when it keeps the palette in force.
    std::function<std::optional<int>(const CourseState&)> palette;
    // A check runs the program itself: what it puts into the course state is what later
    // steps' texts are measured with.
    bool runs_in_check = false;
};

// Known values of an argument: whole numbers, or exact texts.
KnownValues known_numbers(int argument, std::string meaning, std::vector<long> numbers);
KnownValues known_texts(int argument, std::string meaning, std::vector<std::string> texts);
// The picture store placed at `place`.
PictureUse stored_picture(ScreenPlace place);

// A text of code page 437 in double quotes, as UTF-8.
std::string in_quotes(const std::string& text);

// The first placeholder ("&" and a digit) in a text, such as "&0"; "" when it has none.
std::string first_placeholder(const std::string& text);
// The digits of the placeholders in a text, in order.
std::vector<int> placeholder_digits(const std::string& text);

// The warning for text that runs on past the last column of row 24 and scrolls the screen:
// `what` shows `count` records (or lines), one a row from `first_row`, and at most `most`
// end above row 24.
std::string scroll_warning(const std::string& what, int count, int first_row, int most);

}  // namespace frame
