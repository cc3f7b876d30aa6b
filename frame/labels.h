// Label tables: the record ranges that the labels of a course text source name. A table lies
// beside its packed record file (UNIT1.DAT -> UNIT1.LBL) as lines of "NAME FIRST LAST".
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/pc/disk.h"

namespace frame {

struct LabelRange {
    int first = 0;  // record numbers, from 1
    int last = 0;
};

using LabelTable = std::map<std::string, LabelRange>;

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
    std::map<std::string, const Table*> by_name_;    // by the table's name on the course disk
};

}  // namespace frame
