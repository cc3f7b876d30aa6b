#include "frame/labels.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "platform/pc/errors.h"
#include "platform/pc/shown_text.h"

namespace frame {
namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Edits (insertions, deletions, changes of one character, letter case ignored) from a to b.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            const std::size_t next =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

// What to say after "has no label X": the label meant, when one is a slip of the pen away
// (at most two edits), and every label the table has.
std::string labels_there_are(const LabelTable& labels, const std::string& label) {
    if (labels.empty()) return "; the label table has no labels";
    std::string nearest;
    std::size_t best = 3;
    for (const auto& entry : labels) {
        const std::size_t distance = edit_distance(label, entry.first);
        if (distance < best) {
            best = distance;
            nearest = entry.first;
        }
    }
    std::string out = nearest.empty()
                          ? "; its labels are "
                          : "; did you mean " + pc::quoted_utf8(nearest) + "? Its labels are ";
    std::size_t k = 0;
    for (const auto& entry : labels) {
        if (k > 0) out += k + 1 == labels.size() ? " and " : ", ";
        out += pc::shown_utf8(entry.first);
        ++k;
    }
    return out;
}

// The next word of `line` from `at` on, after blanks; empty at the end of the line.
std::string_view next_word(std::string_view line, std::size_t& at) {
    while (at < line.size() && is_blank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_blank(line[at])) ++at;
    return line.substr(start, at - start);
}

bool read_number(std::string_view word, int& number) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, number);
    return !word.empty() && error == std::errc() && stop == end;
}

}  // namespace

LabelTable parse_labels(std::string_view text, const std::string& origin) {
    LabelTable labels;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.empty()) continue;
        std::size_t at = 0;
        const std::string_view name = next_word(line, at);
        LabelRange range;
        if (name.empty() || !read_number(next_word(line, at), range.first) ||
            !read_number(next_word(line, at), range.last))
            throw pc::CourseDataError(origin + ", line " + std::to_string(number) +
                                      ": expected \"NAME FIRST LAST\"");
        labels[std::string(name)] = range;
    }
    return labels;
}

std::filesystem::path labels_file_for(const std::filesystem::path& record_file) {
    auto path = record_file;
    const std::string ext = path.extension().string();
    const bool upper = !ext.empty() && std::isupper(static_cast<unsigned char>(ext.back()));
    return path.replace_extension(upper ? ".LBL" : ".lbl");
}

const LabelTables::Table& LabelTables::table_for(const std::string& text,
                                                 const std::string& label) {
    const std::string table_name = labels_file_for(text).string();
    if (const auto known = by_name_.find(table_name); known != by_name_.end())
        return *known->second;
    const auto file = disk_.find(table_name);
    if (!file)
        throw pc::CourseDataError("the label " + pc::quoted_utf8(label) +
                                  " needs the label table " + pc::shown(table_name) + " beside " +
                                  pc::shown(text) + " (made by `course text pack`)");
    auto [entry, first_use] = tables_.try_emplace(*file);
    Table& table = entry->second;
    if (first_use) {
        try {
            const auto bytes = disk_.read_all(table_name);
            table.labels = parse_labels(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                pc::shown_path(*file));
        } catch (const pc::CourseDataError& error) {
            table.error = error.what();
        }
    }
    by_name_.emplace(table_name, &table);
    return table;
}

LabelRange LabelTables::find(const std::string& text, const std::string& label) {
    const Table& table = table_for(text, label);
    if (!table.error.empty()) throw pc::CourseDataError(table.error);
    const auto found = table.labels.find(label);
    if (found == table.labels.end())
        throw pc::CourseDataError(pc::shown(text) + " has no label " + pc::quoted_utf8(label) +
                                  labels_there_are(table.labels, label));
    return found->second;
}

}  // namespace frame
