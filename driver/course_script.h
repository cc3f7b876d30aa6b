// Course scripts: the TOML file that names a course's data, its initial course state and
// its steps (see docs/course-format.md).
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/course_state.h"

namespace driver {

// Field values given in a course script, already checked against the course state: each
// entry sets one field when applied.
struct StateValues {
    struct Entry {
        std::string field;
        std::string where;  // "course.toml:12" for messages
        double number = 0;
        std::string text;               // code page 437
        std::vector<std::string> list;  // code page 437
        std::string picture_file;       // for the picture store: a file on the course disk
    };
    std::vector<Entry> entries;
};

struct Step {
    std::string program;
    std::string where;                               // file and line of the [[step]] table
    std::optional<std::array<std::string, 4>> args;  // module_arg1 .. module_arg4
    std::optional<std::pair<int, int>> records;      // text_first_record, text_last_record
    std::optional<std::string> label;                // or: the records a label of the text names
    std::optional<std::string> text;                 // course text file opened as file 1 first
    StateValues state;
};

struct CourseScript {
    std::filesystem::path file;
    std::string title;
    std::filesystem::path data_dir;
    std::string text;  // course text file opened as file 1 when the course starts
    std::map<char, std::filesystem::path> drives;
    StateValues state;
    std::vector<Step> steps;
};

// Reads and checks a course script. Every problem (TOML syntax, an unknown table or key, a
// value of the wrong type, a missing required value, a field name the course state does not
// have) is a pc::CourseDataError naming the file, the line and the key.
CourseScript load_course_script(const std::filesystem::path& file);

// Sets the fields in `values`; picture files are read through `read_picture`.
template <class ReadPicture>
void apply_state_values(const StateValues& values, frame::CourseState& state,
                        ReadPicture&& read_picture);

}  // namespace driver

#include "driver/course_script_apply.h"
