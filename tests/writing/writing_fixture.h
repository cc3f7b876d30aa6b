// Scenario fixture for the writing exercises: a headless lesson with the course colours, a
// course disk in a temporary directory holding help.dat and the exercise's text file, and a
// record of the screen at every key wait.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/lesson_fixture.h"

namespace writing_test {

// The course text of a section read by pairs of records: each line becomes two records
// (its first 40 characters and the rest), and a ">" record ends the section.
std::vector<std::string> paired_section(const std::vector<std::string>& lines);
// A section read one record per half line: each text gets a leading marker blank, and
// the ">" record that ends the section carries `last` as text.
std::vector<std::string> marked_section(const std::vector<std::string>& halves,
                                        const std::string& last = "");
// Sections one after the other.
std::vector<std::string> join(const std::vector<std::vector<std::string>>& sections);

// The screen as the learner saw it while the program waited for one key.
struct Screen {
    std::vector<std::string> rows;  // rows 1-25 as UTF-8, trailing blanks removed (index 0 = row 1)
    int visible_page = 0;
    int border = 0;
    int cursor_row = 0;
    int cursor_column = 0;
    const std::string& row(int r) const { return rows[static_cast<std::size_t>(r - 1)]; }
};

class WritingTest : public ::testing::Test, public test_support::LessonFixture {
  protected:
    WritingTest();

    // Writes a course text file to the disk; `open` also opens it as file 1.
    void write_file(const std::string& name, const std::vector<std::string>& records,
                    bool open = false);
    // help.dat with a writing help text of the given lines from record 4.
    void write_help(const std::vector<std::string>& lines);

    // Runs the program; true when it handed back, false when the keys ran out first (the
    // screen then shows where it stopped).
    bool run_program(const frame::ProgramBody& program);

    // What the visible page holds at (row, column).
    char char_at(int row, int column) const;
    int fg_at(int row, int column) const;
    int bg_at(int row, int column) const;
    int beeps() const;

    std::vector<Screen> screens;  // one per key wait, in order
    std::string started;          // the program the run started at its end

  private:
    test_support::TempDir dir_;
};

}  // namespace writing_test
