/*
 * Turns a course's TOML file into a CourseScript, checking each value on the way.
 * load_course_script parses the file and walks its tables in a fixed order, handing nodes to a
 * Reader that converts a value or throws with the line it stands on. The names and kinds allowed
 * in a state table come from a map built out of the course-state record, so a field added to the
 * record is accepted without a change here. The first problem ends the load, so a caller gets a
 * complete script or an exception. Pictures are not opened here: state values are only collected,
 * to be applied later.
 */
#include "driver/course_script.h"

#include <toml++/toml.h>

#include <cctype>
#include <set>

#include "driver/toml_text.h"
#include "platform/pc/cp437.h"
#include "platform/pc/errors.h"

namespace driver {
namespace {

// One value for each callback that frame::for_each_field makes on a visitor; state_entry chooses
// its checks by it.
enum class FieldKind { number, text, list, picture };

struct FieldInfo {
    FieldKind kind;
    // Set for lists only, as the most entries a script may give; it stays 0 for the other kinds.
    std::size_t list_size = 0;
};

// The kind of every course-state field, taken from the record itself.
const std::map<std::string, FieldInfo>& field_kinds() {
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid.
    static const std::map<std::string, FieldInfo> kinds = [] {
        // The visitor that for_each_field calls once per field. The values are ignored, except
        // that a list is asked for its size.
        struct Collect {
            std::map<std::string, FieldInfo> out;
            void number(const char* n, const frame::Number&) { out[n] = {FieldKind::number}; }
            void text(const char* n, const frame::Text&) { out[n] = {FieldKind::text}; }
            void list(const char* n, const frame::List& l) { out[n] = {FieldKind::list, l.size()}; }
            void picture(const char* n, const frame::Picture&) { out[n] = {FieldKind::picture}; }
        } collect;
        // A fresh record is enough, since only names, kinds and list lengths are read. The limit
        // for a list is therefore the length it has in a newly made state.
        const frame::CourseState state;
        frame::for_each_field(state, collect);
        return collect.out;
    }();
    return kinds;
}

// Checks and converts the nodes of one script. It holds nothing but the path for its messages, so
// its methods keep no state between calls; a check that does not hold leaves through fail().
class Reader {
  public:
    explicit Reader(std::filesystem::path file) : file_(std::move(file)) {}

    // The short form, such as `course.toml:12`, with the directory left out. It is stored in steps
    // and state entries because the TOML tree is gone once the load returns, and later messages
    // still need the place.
    std::string where(const toml::node& node) const {
        return file_.filename().string() + ":" + std::to_string(node.source().begin.line);
    }

    // Since this never returns, callers may go on to use a pointer or optional right after testing
    // it. The line is that of the node passed, so pass the innermost node that is wrong.
    [[noreturn]] void fail(const toml::node& node, const std::string& what) const {
        throw pc::CourseDataError("course script " + file_.string() + ", line " +
                                  std::to_string(node.source().begin.line) + ": " + what +
                                  " (docs/course-format.md describes the format)");
    }

    // Only the listed keys may appear in a table.
    void check_keys(const toml::table& table, const std::string& table_name,
                    const std::set<std::string>& allowed) const {
        // A misspelt optional key would otherwise be ignored without a word. toml++ keeps keys
        // sorted, so with two unknown keys the first by name is reported, not the first in the
        // file.
        for (const auto& [key, node] : table) {
            if (!allowed.count(std::string(key.str())))
                fail(node, "unknown key `" + std::string(key.str()) + "` in " + table_name);
        }
    }

    std::string cp437(const toml::node& node, const std::string& utf8,
                      const std::string& key) const {
        // Counted from 0, so the message adds 1: a bad first byte is told as byte 1.
        std::size_t bad = 0;
        auto bytes = pc::utf8_to_cp437(utf8, &bad);
        if (!bytes)
            fail(node, "`" + key +
                           "` holds a character that the PC character set (code page 437) does not "
                           "have, at byte " +
                           std::to_string(bad + 1));
        return *bytes;
    }

    std::string string_value(const toml::node& node, const std::string& key) const {
        // The type is tested first, so the optional on the next line cannot be empty. `key` serves
        // the message only.
        if (!node.is_string()) fail(node, "`" + key + "` must be a string");
        return *node.value<std::string>();
    }

    // Looks up the kind of the field and fills the one member of the entry that belongs to that
    // kind; the others keep their defaults. ApplyVisitor relies on this, as it reads the member by
    // the kind of the field it is offered.
    StateValues::Entry state_entry(const std::string& key, const toml::node& node) const {
        const auto& kinds = field_kinds();
        auto it = kinds.find(key);
        if (it == kinds.end()) fail(node, "the course state has no field `" + key + "`");
        StateValues::Entry entry;
        entry.field = key;
        entry.where = where(node);
        switch (it->second.kind) {
            case FieldKind::number:
                // value_exact takes only a node of that very TOML type, so `true` is not read as 1
                // and `"5"` is not read as 5. The integer 5 is stored as 5.0. The bool case exists
                // for its message, which tells the writer the number to use instead.
                if (auto i = node.value_exact<int64_t>())
                    entry.number = static_cast<double>(*i);
                else if (auto f = node.value_exact<double>())
                    entry.number = *f;
                else if (auto b = node.value_exact<bool>())
                    fail(node, "`" + key + "` is a number; write -1 (true) or 0 (false), not " +
                                   (*b ? "true" : "false"));
                else
                    fail(node, "`" + key + "` must be a number");
                break;
            case FieldKind::text:
                entry.text = cp437(node, string_value(node, key), key);
                // Measured after the conversion, where a character is one byte: 200 letters é are
                // 400 bytes of UTF-8 but count as 200 here and pass.
                if (entry.text.size() > 255)
                    fail(node, "`" + key + "` is longer than 255 characters");
                break;
            case FieldKind::list: {
                const toml::array* array = node.as_array();
                if (array == nullptr)
                    fail(node, "`" + key + "` must be an array of strings, entry 0 first");
                // Fewer entries than the field holds are fine, and so is an empty array; only the
                // excess is refused, before any entry is converted.
                if (array->size() > it->second.list_size)
                    fail(node, "`" + key + "` has " + std::to_string(array->size()) +
                                   " entries; it holds at most " +
                                   std::to_string(it->second.list_size));
                for (const auto& item : *array) {
                    // The item is passed on instead of the array, so that in an array written over
                    // several lines the message names the line of the bad entry.
                    if (!item.is_string())
                        fail(item, "every entry of `" + key + "` must be a string");
                    entry.list.push_back(cp437(item, *item.value<std::string>(), key));
                }
                break;
            }
            case FieldKind::picture:
                // Kept as written, without conversion to code page 437. The file is read when the
                // entry is applied, through read_picture.
                entry.picture_file = string_value(node, key);
                break;
        }
        return entry;
    }

    // Serves both the [state] table of the course and the `state` of a step. An empty table gives
    // no entries, and TOML allows a key once per table, so a field appears at most once.
    StateValues state_table(const toml::node& node, const std::string& name) const {
        const toml::table* table = node.as_table();
        if (table == nullptr) fail(node, "`" + name + "` must be a table of course-state fields");
        StateValues values;
        for (const auto& [key, value] : *table)
            values.entries.push_back(state_entry(std::string(key.str()), value));
        return values;
    }

    int record_number(const toml::node& node) const {
        auto n = node.value_exact<int64_t>();
        // The range is tested on the 64-bit value, before the cast to int. A float such as 1.0 or
        // a string leaves `n` empty and gets the same message.
        if (!n || *n < 1 || *n > frame::kMostRecordNumber)
            fail(node, "`records` must hold two record numbers from 1 to " +
                           std::to_string(frame::kMostRecordNumber));
        return static_cast<int>(*n);
    }

    // Optional members stay empty when their key is absent, which keeps "not given" apart from an
    // empty string.
    Step step(const toml::table& table) const {
        check_keys(table, "a [[step]]", {"program", "args", "records", "label", "text", "state"});
        Step step;
        step.where = where(table);
        const toml::node* program = table.get("program");
        if (program == nullptr) fail(table, "a [[step]] needs `program`");
        step.program = string_value(*program, "program");
        if (const toml::node* args = table.get("args")) {
            const toml::array* array = args->as_array();
            if (array == nullptr || array->size() > 4)
                fail(*args, "`args` must be an array of up to four strings");
            // Arguments left out at the end become empty strings: `["A", "B"]` gives "A", "B", "",
            // "". An empty array still sets `args`, to four empty strings, unlike a step without
            // the key.
            std::array<std::string, 4> values;
            for (std::size_t i = 0; i < array->size(); ++i)
                values[i] = cp437((*array)[i], string_value((*array)[i], "args"), "args");
            step.args = values;
        }
        if (const toml::node* records = table.get("records")) {
            const toml::array* array = records->as_array();
            if (array == nullptr || array->size() != 2)
                fail(*records, "`records` must be [first, last]");
            step.records = std::pair{record_number((*array)[0]), record_number((*array)[1])};
            // Both ends belong to the range, so [5, 5] passes and [7, 3] is refused.
            if (step.records->first > step.records->second)
                fail(*records, "`records` must not end before it starts");
        }
        if (const toml::node* label = table.get("label")) {
            // This test needs `records` to have been read already, so the two blocks must keep
            // their order. A step with neither key is accepted.
            if (step.records) fail(*label, "a step gives either `records` or `label`, not both");
            step.label = string_value(*label, "label");
        }
        if (const toml::node* text = table.get("text"))
            step.text = cp437(*text, string_value(*text, "text"), "text");
        if (const toml::node* state = table.get("state")) step.state = state_table(*state, "state");
        return step;
    }

  private:
    std::filesystem::path file_;
};

}  // namespace

// Problems that belong to no node (no file, no [course] table, no step) are thrown directly; the
// others go through the Reader, which adds the line.
CourseScript load_course_script(const std::filesystem::path& file) {
    // With an error code the filesystem calls return false on failure instead of throwing their
    // own exception, so an unreadable path is reported as a CourseDataError too.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw pc::CourseDataError("course script " + file.string() +
                                  " not found; give the path of a course's .toml file");
    const toml::table root = parse_toml_file(file, "course script " + file.string());
    Reader reader(file);
    reader.check_keys(root, "the course script", {"course", "state", "step"});

    CourseScript script;
    script.file = file;
    // Null both when `course` is absent and when it is something other than a table; one message
    // covers the two.
    const toml::table* course = root["course"].as_table();
    if (course == nullptr)
        throw pc::CourseDataError("course script " + file.string() + " needs a [course] table");
    reader.check_keys(*course, "[course]", {"title", "data", "text", "drives"});
    // Paths in the script are relative to its own directory, not to the current one: in
    // courses/demo/course.toml, `data = "data"` means courses/demo/data. An absolute path replaces
    // the base when joined with `/`.
    const std::filesystem::path base = file.parent_path();
    if (const toml::node* title = course->get("title"))
        script.title = reader.string_value(*title, "title");
    const toml::node* data = course->get("data");
    if (data == nullptr) reader.fail(*course, "[course] needs `data`, the data directory");
    script.data_dir = base / reader.string_value(*data, "data");
    if (!std::filesystem::is_directory(script.data_dir, ec))
        reader.fail(*data, "the data directory " + script.data_dir.string() + " does not exist");
    const toml::node* text = course->get("text");
    if (text == nullptr)
        reader.fail(*course, "[course] needs `text`, the course text file opened as file 1");
    // The name is converted but the file is not looked for here.
    script.text = reader.cp437(*text, reader.string_value(*text, "text"), "text");
    if (const toml::node* drives = course->get("drives")) {
        const toml::table* table = drives->as_table();
        if (table == nullptr)
            reader.fail(*drives, "`drives` must be a table such as { A = \"data\" }");
        for (const auto& [letter, dir] : *table) {
            const std::string name(letter.str());
            // The cast matters: std::isalpha is undefined for negative values, which bytes of
            // non-ASCII letters are where char is signed.
            if (name.size() != 1 || !std::isalpha(static_cast<unsigned char>(name[0])))
                reader.fail(dir, "drive `" + name + "` must be a single letter");
            const auto path = base / reader.string_value(dir, "drives." + name);
            if (!std::filesystem::is_directory(path, ec))
                reader.fail(dir, "drive " + name + ": maps to " + path.string() +
                                     ", which is not a directory");
            // Stored in upper case, so `a` and `A` in a script mean the same drive.
            script.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])))] =
                path;
        }
    }
    if (const toml::node* state = root.get("state"))
        script.state = reader.state_table(*state, "[state]");
    if (const toml::node* steps = root.get("step")) {
        const toml::array* array = steps->as_array();
        // A single [step] table, with one pair of brackets, is not an array and ends here.
        if (array == nullptr) reader.fail(*steps, "steps are written as [[step]] tables");
        for (const auto& item : *array) {
            // An array may also be written inline, as in `step = [1, 2]`, so each item is tested
            // for being a table.
            const toml::table* table = item.as_table();
            if (table == nullptr) reader.fail(item, "steps are written as [[step]] tables");
            script.steps.push_back(reader.step(*table));
        }
    }
    // Catches both a script without the key and one with an empty array.
    if (script.steps.empty())
        throw pc::CourseDataError("course script " + file.string() + " has no [[step]]");
    return script;
}

}  // namespace driver
