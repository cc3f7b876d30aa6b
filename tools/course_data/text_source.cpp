/*
 * Translates course text between its UTF-8 source form and fixed records of 40 bytes in code page
 * 437. pack_text goes through the source line by line, handles comments and labels itself and
 * leaves the content of a record to record_bytes. Labels are tracked by a running count of
 * finished records, so a label's range is complete only when the next label or the end of the
 * source closes it. unpack_text writes records back as lines with the escapes record_bytes
 * understands, but knows nothing of labels.
 */
#include "tools/course_data/text_source.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "platform/pc/cp437.h"
#include "platform/pc/errors.h"

namespace course_data {
namespace {

[[noreturn]] void fail(const std::string& origin, int line, const std::string& what) {
    throw pc::CourseDataError(origin + ", line " + std::to_string(line) + ": " + what);
}

// The result -1 marks a character that is no hex digit; record_bytes tests for it before using the
// values.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One source line as the bytes of its record.
std::string record_bytes(const std::string& line, const std::string& origin, int number) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '\\') {
            if (i + 1 >= line.size())
                fail(origin, number,
                     "a \"\\\" at the end of a line; write \"\\\\\" for a backslash");
            const char next = line[i + 1];
            // These escapes are accepted anywhere in a line, though "#" and "@" need them only at
            // its start.
            if (next == '\\' || next == '#' || next == '@') {
                out += next;
                i += 2;
                continue;
            }
            // The length test makes sure both digits are there before they are looked at. "\x41"
            // gives 4 x 16 + 1 = 65, the byte for "A".
            if (next == 'x' && i + 3 < line.size() && hex_value(line[i + 2]) >= 0 &&
                hex_value(line[i + 3]) >= 0) {
                out += static_cast<char>(hex_value(line[i + 2]) * 16 + hex_value(line[i + 3]));
                i += 4;
                continue;
            }
            fail(origin, number,
                 "unknown escape \"\\" + std::string(1, next) + "\"; use \\xNN, \\\\, \\# or \\@");
        }
        // Take one UTF-8 character.
        std::size_t length = 1;
        // The first byte of a UTF-8 character tells its length: 0xC3, which starts "é", lies from
        // 0xC0 up to 0xDF and so means two bytes.
        const auto lead = static_cast<unsigned char>(line[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        std::size_t bad = 0;
        auto bytes = pc::utf8_to_cp437(line.substr(i, length), &bad);
        if (!bytes || bytes->empty())
            fail(origin, number,
                 "character " + std::to_string(pc::cp437_to_utf8(out).size() + 1) + " (\"" +
                     line.substr(i, length) + "\") is not in the PC character set (code page 437)");
        out += *bytes;
        i += length;
    }
    // Checked after decoding, so an escape such as "\x41" counts as one character, not four.
    if (out.size() > 40)
        fail(origin, number,
             "the record has " + std::to_string(out.size()) +
                 " characters; a record holds at most 40");
    // Padding with blanks gives every record the same size, so record n starts at byte (n - 1) x
    // 40.
    out.resize(40, ' ');
    return out;
}

}  // namespace

PackedText pack_text(const std::string& source, const std::string& origin) {
    PackedText packed;
    std::istringstream in(source);
    std::string line;
    int number = 0, records = 0;
    std::string open_label;
    // The open label ends at the last record finished so far. An empty open_label means that no
    // label is open, as for records before the first label.
    auto close_label = [&] {
        if (!open_label.empty()) packed.labels[open_label].last = records;
        open_label.clear();
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A comment makes no record, but a blank line does: it becomes 40 blanks and counts in the
        // label ranges.
        if (!line.empty() && line[0] == '#') continue;
        if (line.rfind("@label", 0) == 0) {
            std::istringstream words(line.substr(6));
            std::string name, extra;
            words >> name >> extra;
            if (name.empty() || !extra.empty())
                fail(origin, number, "write a label as \"@label NAME\"");
            if (packed.labels.count(name))
                fail(origin, number, "the label \"" + name + "\" is given twice");
            close_label();
            // Record numbers start at 1, and a new label starts with an empty range. For label A,
            // two records, label B and one record, A goes from (1, 0) to (1, 2) and B from (3, 2)
            // to (3, 3).
            packed.labels[name] = LabelRange{records + 1, records};
            open_label = name;
            continue;
        }
        if (!line.empty() && line[0] == '@')
            fail(origin, number,
                 "unknown directive; write \"\\@\" for a record that starts with \"@\"");
        const std::string record = record_bytes(line, origin, number);
        packed.bytes.insert(packed.bytes.end(), record.begin(), record.end());
        ++records;
    }
    close_label();
    // A range still empty here belongs to a label with no record after it. This can only be known
    // once the label is closed.
    for (const auto& [name, range] : packed.labels)
        if (range.last < range.first)
            throw pc::CourseDataError(origin + ": the label \"" + name + "\" names no records");
    return packed;
}

std::string unpack_text(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 40) {
        // The last record may be shorter than 40 bytes, hence the min. Trailing blanks are dropped
        // because pack_text puts them back.
        std::string record(
            bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 40, bytes.size())));
        while (!record.empty() && record.back() == ' ') record.pop_back();
        std::string line;
        for (std::size_t i = 0; i < record.size(); ++i) {
            const auto c = static_cast<unsigned char>(record[i]);
            if (c == '\\')
                line += "\\\\";
            else if (i == 0 && (c == '#' || c == '@'))
                line += std::string("\\") + static_cast<char>(c);
            else if (c < 32 || c == 127) {
                // Control codes cannot stand as themselves: byte 10, for one, would end the line,
                // so it is written as \x0A. The buffer holds these four characters and the
                // terminating zero.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02X", c);
                line += escape;
            } else
                line += pc::cp437_to_utf8(std::string(1, static_cast<char>(c)));
        }
        out += line + "\n";
    }
    return out;
}

std::string format_labels(const std::map<std::string, LabelRange>& labels) {
    std::string out;
    // The map yields the labels sorted by name, not in the order of the source.
    for (const auto& [name, range] : labels)
        out += name + " " + std::to_string(range.first) + " " + std::to_string(range.last) + "\n";
    return out;
}

}  // namespace course_data
