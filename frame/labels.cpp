/*
 * Finds the record range that a label names in a course text file. A look-up goes from the text
 * file's name to its label table, which is read and parsed on first use and then kept, and from
 * there through a hash to the entry. Parsing copies the source into the table before it cuts out
 * names, because the names are views into that copy. Failures become pc::CourseDataErrors, and for
 * an unknown label the message lists the labels there are and suggests a near one.
 */
#include "frame/labels.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "platform/pc/errors.h"
#include "platform/pc/shown_text.h"

namespace frame {
namespace {

// The blanks that separate a line's words (the C locale's white space).
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Edits (insertions, deletions, changes of one character, letter case ignored) from a to b.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // One row is enough: `row[j]` still holds the value for the previous character of `a`
        // until it is overwritten, and `diagonal` keeps the one to its left. "UNIT1" against
        // "unit2" gives 1.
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
std::string labels_there_are(const LabelTable& table, const std::string& label) {
    if (table.empty()) return "; the label table has no labels";
    const std::vector<std::string_view> labels = table.names();
    std::string nearest;
    // Starting at 3 lets in distances of 0 to 2 only; on a tie the alphabetically first name
    // stays.
    std::size_t best = 3;
    for (const std::string_view name : labels) {
        const std::size_t distance = edit_distance(label, name);
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    std::string out = nearest.empty()
                          ? "; its labels are "
                          : "; did you mean " + pc::quoted_utf8(nearest) + "? Its labels are ";
    for (std::size_t k = 0; k < labels.size(); ++k) {
        if (k > 0) out += k + 1 == labels.size() ? " and " : ", ";
        out += pc::shown_utf8(labels[k]);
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
    // from_chars takes no leading plus sign, so it is removed first.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, number);
    // The whole word must be used up, so "12x" and "1.5" are refused, as is a number too large for
    // an int.
    return !word.empty() && error == std::errc() && stop == end;
}

// FNV-1a: short names, spread well enough over a table of twice as many slots as names.
std::uint32_t hash_of(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

}  // namespace

// Gives the slot that holds `name`, or the free slot where it belongs. The mask works only for a
// power of two, and the probing ends only if a slot is free; parse_labels sees to both.
std::size_t LabelTable::slot_of(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash_of(name) & mask;
    while (slots_[slot] != 0 && entries_[slots_[slot] - 1].name != name) slot = (slot + 1) & mask;
    return slot;
}

void LabelTable::add(std::string_view name, LabelRange range) {
    const std::size_t slot = slot_of(name);
    if (slots_[slot] != 0) {
        // A repeated name takes the later range and keeps its one entry.
        entries_[slots_[slot] - 1].range = range;
        return;
    }
    entries_.push_back({name, range});
    // The size after the push is the index + 1, which leaves 0 to mean a free slot.
    slots_[slot] = static_cast<std::uint32_t>(entries_.size());
    ++count_;
}

const LabelRange* LabelTable::find(std::string_view name) const {
    // A table that was never parsed has no slots, and slot_of must not be called on it.
    if (slots_.empty()) return nullptr;
    const std::uint32_t index = slots_[slot_of(name)];
    return index == 0 ? nullptr : &entries_[index - 1].range;
}

std::vector<std::string_view> LabelTable::names() const {
    std::vector<std::string_view> names;
    names.reserve(entries_.size());
    for (const Entry& entry : entries_) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

LabelTable parse_labels(std::string_view source, const std::string& origin) {
    LabelTable labels;
    // Must come before any name is cut out, and the bytes must not change afterwards.
    labels.text_.assign(source.begin(), source.end());
    std::string_view text(labels.text_.data(), labels.text_.size());
    // At most one label a line: slots for twice as many, so that a look-up seldom probes far.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    // Doubling from 16 keeps a power of two: 5 lines get 16 slots, 1000 lines get 2048.
    std::size_t slots = 16;
    while (slots < 2 * lines) slots *= 2;
    labels.slots_.assign(slots, 0);
    labels.entries_.reserve(lines);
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
        // The tests run from left to right, each taking the next word, so FIRST is read before
        // LAST. A carriage return at the end of the line counts as a blank and does not stick to
        // the number.
        if (name.empty() || !read_number(next_word(line, at), range.first) ||
            !read_number(next_word(line, at), range.last))
            throw pc::CourseDataError(origin + ", line " + std::to_string(number) +
                                      ": expected \"NAME FIRST LAST\"");
        labels.add(name, range);
    }
    return labels;
}

std::filesystem::path labels_file_for(const std::filesystem::path& record_file) {
    auto path = record_file;
    const std::string ext = path.extension().string();
    // An extension that ends in a digit, or none at all, also gives ".lbl".
    const bool upper = !ext.empty() && std::isupper(static_cast<unsigned char>(ext.back()));
    return path.replace_extension(upper ? ".LBL" : ".lbl");
}

// Two names that lead to the same table file share one Table. The pointers in `by_text_` stay good
// because a std::map does not move its elements. A missing table is not remembered, so the next
// look-up searches the disk again.
const LabelTables::Table& LabelTables::table_for(const std::string& text,
                                                 const std::string& label) {
    if (const auto known = by_text_.find(text); known != by_text_.end()) return *known->second;
    const std::string table_name = labels_file_for(text).string();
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
            // Kept rather than passed on, so that a bad table is read once and every later look-up
            // in it reports the same reason.
            table.error = error.what();
        }
    }
    by_text_.emplace(text, &table);
    return table;
}

LabelRange LabelTables::find(const std::string& text, const std::string& label) {
    const Table& table = table_for(text, label);
    if (!table.error.empty()) throw pc::CourseDataError(table.error);
    const LabelRange* found = table.labels.find(label);
    if (found == nullptr)
        throw pc::CourseDataError(pc::shown(text) + " has no label " + pc::quoted_utf8(label) +
                                  labels_there_are(table.labels, label));
    return *found;
}

}  // namespace frame
