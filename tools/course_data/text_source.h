// Course text sources: the UTF-8 form in which course authors write a course text file.
//
// One record per line, at most 40 characters of code page 437, written as themselves (σ µ τ
// are the colour-marker codes 229-231); "\xNN" writes any byte, "\\" a backslash, "\#" and
// "\@" a "#" or "@" at the start of a record. A line starting with "#" is a comment. A line
// "@label NAME" names the records from the next one up to the next label (or the end).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frame/labels.h"

namespace course_data {

using frame::LabelRange;

struct PackedText {
    std::vector<std::uint8_t> bytes;  // 40-byte records
    std::map<std::string, LabelRange> labels;
};

// Packs a source; errors (a line over 40 characters, a character outside code page 437, a bad
// escape, a label given twice) are pc::CourseDataError naming `origin` and the line.
PackedText pack_text(const std::string& source, const std::string& origin);
// The source of a record file (every record on its own line, trailing blanks removed).
std::string unpack_text(const std::vector<std::uint8_t>& bytes);

// The label table stored beside a packed file (frame::labels_file_for): "NAME FIRST LAST"
// lines, as frame::parse_labels reads them.
std::string format_labels(const std::map<std::string, LabelRange>& labels);

}  // namespace course_data
