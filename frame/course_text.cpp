/*
 * Turns records of the course text file into lines ready for the screen. A reader fills
 * `text_lines` from entry 1 and sets `text_line_count`; substitution and re-wrapping then change
 * those lines in place, and printing puts them on the display row by row. The steps pass their
 * result on only through these two fields of the course state, so a reader has to run first.
 * Re-wrapping can add lines, and both it and the readers throw a pc::CourseDataError rather than
 * go past entry 85.
 */
#include "frame/course_text.h"

#include <algorithm>
#include <string>

#include "platform/pc/errors.h"
#include "platform/pc/shown_text.h"

namespace frame {
namespace {

constexpr int kMaxLines = kTextLineCount - 1;  // entries 1-85

// Reads record `pointer` into the buffer. The readers read one record ahead; a look-ahead
// past `text_last_record` that also lies past the end of the file is never used, so it
// gives blanks instead of an error.
void read_ahead(Lesson& lesson, int pointer) {
    const auto& file = lesson.pc.files.get(kCourseTextFile);
    if (pointer > round_whole(lesson.state.text_last_record) && pointer > file.record_count()) {
        // Blanks are no terminator, so after this the readers' loops end on their pointer test.
        lesson.record.assign(pc::RecordFile::record_length, ' ');
        return;
    }
    lesson.read_record(pointer);
}

[[noreturn]] void too_many_lines(const Lesson& lesson, int first_record) {
    throw pc::CourseDataError(
        "course text file " + pc::shown(lesson.pc.files.get(kCourseTextFile).name()) +
        ": the section that starts at record " + std::to_string(first_record) +
        " needs more than 85 lines; end it sooner with a \">\" record or shorten it");
}

std::string without_trailing_blanks(const std::string& text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

bool all_blanks(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

void read_section_in_pairs(Lesson& lesson, int& pointer, bool trim_first_record) {
    CourseState& s = lesson.state;
    const int first_record = pointer;
    const long last = round_whole(s.text_last_record);
    int n = 0;
    read_ahead(lesson, pointer);
    while (lesson.record[0] != '>' && pointer < last) {
        const std::string first_half =
            trim_first_record ? without_trailing_blanks(lesson.record) : lesson.record;
        ++pointer;
        lesson.read_record(pointer);
        if (++n > kMaxLines) too_many_lines(lesson, first_record);
        s.text_lines[n] = first_half + lesson.record;
        ++pointer;
        read_ahead(lesson, pointer);
    }
    ++pointer;
    s.text_line_count = static_cast<Number>(n);
}

// The character at 1-based position `pos`, or a blank where the line is shorter.
char char_at(const std::string& line, int pos) {
    return pos >= 1 && pos <= static_cast<int>(line.size()) ? line[pos - 1] : ' ';
}

// The rest of the line from 1-based `pos`, empty past its end, where a bare substr could throw;
// `pos` must be at least 1.
std::string from_position(const std::string& line, int pos) {
    return pos - 1 < static_cast<int>(line.size()) ? line.substr(pos - 1) : std::string();
}

int line_count(const CourseState& s) { return static_cast<int>(round_whole(s.text_line_count)); }

}  // namespace

// The cast matters where char is signed: code 229 would otherwise compare as -27.
bool is_break_character(char c) { return c == ' ' || static_cast<unsigned char>(c) > 228; }

void read_section_trimmed(Lesson& lesson, int& pointer) {
    read_section_in_pairs(lesson, pointer, true);
}

void read_section_paired(Lesson& lesson, int& pointer) {
    read_section_in_pairs(lesson, pointer, false);
}

void read_section_marked(Lesson& lesson, int& pointer) {
    CourseState& s = lesson.state;
    const int first_record = pointer;
    const long last = round_whole(s.text_last_record);
    int n = 1, half = 1;
    s.text_lines[1].clear();
    read_ahead(lesson, pointer);
    // From the second test on, this looks at the record read in the pass before, so a ">" record
    // is stored before it ends the loop.
    while (pointer <= last && lesson.record[0] != '>') {
        lesson.read_record(pointer);
        ++pointer;
        if (all_blanks(lesson.record)) continue;
        if (half == 1) {
            s.text_lines[n] = lesson.record.substr(1);
        } else {
            s.text_lines[n] += lesson.record.substr(1);
            half = 0;
        }
        if (++half == 1) {
            if (++n > kMaxLines) too_many_lines(lesson, first_record);
            s.text_lines[n].clear();
        }
    }
    s.text_line_count = static_cast<Number>(n);
}

void substitute_placeholders(CourseState& state) {
    constexpr std::size_t kRunawayLength = 4096;
    const int count = line_count(state);
    for (int i = 1; i <= count; ++i) {
        std::string& line = state.text_lines[i];
        std::size_t search = 0;
        for (;;) {
            const std::size_t amp = line.find('&', search);
            if (amp == std::string::npos) break;
            search = amp + 1;
            if (search >= line.size() || line[search] < '0' || line[search] > '9') continue;
            const int digit = line[search] - '0';
            // `search` stays just after the old "&", so placeholders further inside the inserted
            // words are replaced as well. That can go on for ever only while the line keeps
            // growing, which the length limit catches.
            line = line.substr(0, amp) + state.substitutions[digit] + line.substr(amp + 2);
            if (line.size() > kRunawayLength)
                throw pc::CourseDataError(
                    "substitution &" + std::to_string(digit) +
                    " keeps bringing its own placeholder back; give `substitutions` plain words");
        }
    }
}

// With C = 3 and W = 10, "one two three" breaks at the blank in column 8: "one two" stays and "
// three" is carried, its blank landing in column 3. The line that receives it is wrapped on the
// next pass, so the count is read afresh each time. W must be greater than C, or carried text
// would not get shorter.
void rewrap_text_lines(CourseState& state, int c, int w) {
    auto& lines = state.text_lines;
    for (int i = 1; i <= line_count(state); ++i) {
        std::string& line = lines[i];
        const auto keep = std::find_if(line.rbegin(), line.rend(),
                                       [](char ch) { return !is_break_character(ch); });
        if (keep != line.rend()) line.erase(keep.base(), line.end());
        if (static_cast<int>(line.size()) <= w) continue;

        std::string tail;
        int k = w;
        while (k >= c + 1 && !is_break_character(char_at(line, k))) --k;
        // A break at C or before does not count: the text carried from there would be no shorter
        // on its new line.
        if (k >= c + 1) {
            tail = from_position(line, k);
            line.resize(k - 1);
        } else {
            tail = " " + from_position(line, w + 1);
            line.resize(w);
        }

        const std::string indent(std::max(c - 1, 0), ' ');
        const int count = line_count(state);
        auto insert_line_after = [&](std::string text) {
            if (count + 1 > kMaxLines)
                throw pc::CourseDataError(
                    "a course text section needs more than 85 lines after re-wrapping to " +
                    std::to_string(w) + " columns; shorten the section");
            // The list keeps its fixed size, as the entry dropped at the end lies above `count`.
            // `line` and `next` must not be used after the insertion, which moves the strings.
            lines.insert(lines.begin() + i + 1, std::move(text));
            lines.pop_back();
            state.text_line_count = static_cast<Number>(count + 1);
        };
        if (i == count) {
            if (all_blanks(tail)) tail.clear();
            insert_line_after(indent + tail);
            continue;
        }
        std::string& next = lines[i + 1];
        const bool c_breaks = is_break_character(char_at(next, c));
        const bool c1_breaks = is_break_character(char_at(next, c + 1));
        // Breaks at both C and C + 1, as in an empty line, mark text that does not continue this
        // line, so the tail gets its own line before it.
        if (c_breaks && c1_breaks) {
            insert_line_after(indent + tail);
            continue;
        }
        if (all_blanks(tail)) tail.clear();
        const std::string head = next.substr(0, std::min<std::size_t>(indent.size(), next.size()));
        // With C = 3, the tail " three" and the next line "   four" give "   three four".
        next = head + tail + (c_breaks ? "" : " ") + from_position(next, c);
    }
}

void substitute_and_rewrap(CourseState& state, int continuation_column, int width) {
    if (continuation_column == 0) return;
    // Substitution comes first because it changes the line lengths that wrapping measures.
    substitute_placeholders(state);
    rewrap_text_lines(state, continuation_column, width);
}

void print_text_lines(Lesson& lesson, int& row, int column) {
    pc::Display& display = lesson.pc.display;
    const int count = line_count(lesson.state);
    const std::size_t width = static_cast<std::size_t>(std::max(80 - column, 0));
    for (int i = 1; i <= count; ++i) {
        display.locate(row, column);
        display.set_cursor_visible(false);
        display.print(std::string_view(lesson.state.text_lines[i]).substr(0, width));
        ++row;
    }
}

}  // namespace frame
