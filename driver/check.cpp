// course check: everything a course needs is there before a learner meets it.
#include <ostream>

#include "driver/authoring.h"
#include "driver/course_driver.h"
#include "driver/course_script.h"
#include "driver/session.h"
#include "platform/pc/disk.h"
#include "platform/pc/errors.h"
#include "tools/course_data/text_source.h"

namespace driver {
namespace {

struct Checker {
    pc::Disk disk;
    std::vector<std::string> problems;

    void problem(const std::string& where, const std::string& what) { problems.push_back(where + ": " + what); }

    // The number of records of a course text file, or nothing when it cannot be read.
    std::optional<int> record_count(const std::string& where, const std::string& name) {
        try {
            const auto bytes = disk.read_all(name);
            if (bytes.size() % 40 != 0)
                problem(where, name + " is " + std::to_string(bytes.size()) + " bytes long, not a whole number of 40-byte records");
            return static_cast<int>(bytes.size() / 40);
        } catch (const pc::CourseDataError& error) {
            problem(where, error.what());
            return std::nullopt;
        }
    }

    std::optional<std::pair<int, int>> label_range(const std::string& where, const std::string& text, const std::string& label) {
        const std::string table = course_data::labels_file_for(text).string();
        try {
            if (!disk.find(table)) {
                problem(where, "the label \"" + label + "\" needs the label table " + table + " beside " + text);
                return std::nullopt;
            }
            const auto bytes = disk.read_all(table);
            const auto labels = course_data::parse_labels(std::string(bytes.begin(), bytes.end()), table);
            auto it = labels.find(label);
            if (it == labels.end()) {
                problem(where, text + " has no label \"" + label + "\"");
                return std::nullopt;
            }
            return std::pair{it->second.first, it->second.last};
        } catch (const pc::CourseDataError& error) {
            problem(where, error.what());
            return std::nullopt;
        }
    }

    void check_pictures(const StateValues& values) {
        for (const auto& entry : values.entries) {
            if (entry.picture_file.empty()) continue;
            try {
                picture_file_data(disk.read_all(entry.picture_file), entry.picture_file);
            } catch (const pc::CourseDataError& error) {
                problem(entry.where, error.what());
            }
        }
    }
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
    Checker checker;
    checker.disk.set_default_directory(script.data_dir);
    for (const auto& [letter, dir] : script.drives) checker.disk.map_drive(letter, dir);
    const auto programs = lesson_programs();

    checker.check_pictures(script.state);
    std::string text = script.text;
    std::optional<int> records = checker.record_count(script.file.filename().string(), text);
    int number = 0;
    for (const auto& step : script.steps) {
        ++number;
        const std::string where = step.where + " (step " + std::to_string(number) + ", " + step.program + ")";
        if (programs.find(step.program) == nullptr)
            checker.problem(where, "there is no program called \"" + step.program + "\"; `course list` shows them");
        if (step.text) {
            text = *step.text;
            records = checker.record_count(where, text);
        }
        std::optional<std::pair<int, int>> range = step.records;
        if (step.label) range = checker.label_range(where, text, *step.label);
        if (range && records && range->second > *records)
            checker.problem(where, "the records " + std::to_string(range->first) + "-" + std::to_string(range->second) +
                                       " reach past the end of " + text + ", which has " + std::to_string(*records) +
                                       " records");
        checker.check_pictures(step.state);
    }

    for (const auto& problem : checker.problems) out << problem << "\n";
    if (!checker.problems.empty()) {
        out << "course: " << checker.problems.size() << " problem" << (checker.problems.size() == 1 ? "" : "s")
            << " in " << script_file.string() << "\n";
        return 1;
    }
    out << "course: " << script_file.string() << " is ready: " << script.steps.size() << " steps checked\n";
    return 0;
}

}  // namespace driver
