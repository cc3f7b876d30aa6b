// Label tables: the record ranges that the labels of a course text source name. A table lies
// beside its packed record file (UNIT1.DAT -> UNIT1.LBL) as lines of "NAME FIRST LAST".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/disk.h"

namespace frame {

struct LabelRange {
    int first = 0;  // record numbers, from 1
    int last = 0;
};

// A label table as read: the names point into the table's own bytes, and a look-up goes
// through a hash of the name, so that a table of many thousand labels is read in one pass
// without a string or a node of its own for each label.
class LabelTable {
  public:
    // The range of `name`, or nothing; a name given twice has its last range.
    const LabelRange* find(std::string_view name) const;
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Every name the table holds, in alphabetical order.
    std::vector<std::string_view> names() const;

  private:
    friend LabelTable parse_labels(std::string_view text, const std::string& origin);
    struct Entry {
        std::string_view name;
        LabelRange range;
    };
    void add(std::string_view name, LabelRange range);
    std::size_t slot_of(std::string_view name) const;

    std::vector<char> text_;  // a vector: its bytes stay where they are when the table moves
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_;  // an entry's index + 1, or 0 for a free slot
    std::size_t count_ = 0;
};

// Reads a label table; a line that is not "NAME FIRST LAST" is a pc::CourseDataError naming
// `origin` and the line. Empty lines are skipped; anything after the last number is ignored.
LabelTable parse_labels(std::string_view text, const std::string& origin);

// The label table's name for a record file: its extension becomes .LBL, or .lbl when the
// extension ends in a small letter.
std::filesystem::path labels_file_for(const std::filesystem::path& record_file);

// The label tables of the course text files of one run (or one `course check`), each read
// from the course disk the first time a label of its file is looked up.
class LabelTables {
  public:
    explicit LabelTables(const pc::Disk& disk) : disk_(disk) {}

    // The records that `label` names in the course text file `text`. A missing label table, a
    // table that cannot be read and a label it does not hold are pc::CourseDataErrors saying
    // which and what to do.
    LabelRange find(const std::string& text, const std::string& label);

  private:
    struct Table {
        LabelTable labels;
        std::string error;  // why the table could not be read, or empty
    };

    const Table& table_for(const std::string& text, const std::string& label);

    const pc::Disk& disk_;
    std::map<std::filesystem::path, Table> tables_;  // by the table's file on the host
    std::map<std::string, const Table*> by_text_;    // by the name of its course text file
};

}  // namespace frame
