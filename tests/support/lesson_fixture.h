// A lesson program's world for tests: a headless machine, a course state and a lesson, with
// helpers for course text files, scripted keys and reading the screen.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frame/lesson.h"
#include "frame/programs.h"
#include "platform/frontends/headless/headless_host.h"
#include "platform/pc/machine.h"

namespace test_support {

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::filesystem::path& file);

// 40-byte records from short strings (each padded with blanks, cut at 40).
std::vector<std::uint8_t> records(const std::vector<std::string>& lines);

// Rows top..bottom, columns left..right (counted from 1, inclusive) of the visible screen as
// the text snapshot shows them (on the graphics screen, the characters printed there): one
// line a row, trailing blanks removed, joined with "\n".
std::string screen_text(const pc::Display& display, int top, int left, int bottom, int right);

// A screen written in a test as a raw string, so that it reads as the screen shows it:
//     EXPECT_EQ(f.screen(3, 1, 5, 40), literal_screen(R"(
//     First line
//     Second line)"));
// The line break right after R"( is dropped.
std::string literal_screen(std::string_view text);

// A fresh temporary directory, removed when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes a file below the directory (creating directories) and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;
    std::filesystem::path write(const std::string& name,
                                const std::vector<std::uint8_t>& content) const;

  private:
    std::filesystem::path path_;
};

struct LessonFixture {
    frontends::HeadlessHost host;
    pc::Machine machine{host};
    frame::CourseState state;
    frame::Lesson lesson{state, machine, std::string(40, ' ')};

    LessonFixture();

    // Opens a course text file made of these records as file 1.
    void open_text(const std::vector<std::string>& lines, const std::string& name = "TEST.DAT");
    // Scripted keys in key-script syntax ("Y{Enter}").
    void keys(const std::string& script);
    // Runs one program body (as the runner would) and returns the program it started.
    std::string run(const frame::ProgramBody& program);
    // A row of the visible screen as UTF-8, trailing blanks removed.
    std::string row(int r) const;
    // Rows first..last joined with "\n".
    std::string rows(int first, int last) const;
    // A region of the visible screen as text (see screen_text).
    std::string screen(int top, int left, int bottom, int right) const;

    // Opens a course text file of these records as file 1 and makes records first..last
    // (last 0: the last record) the step's course text.
    void text(const std::vector<std::string>& records, int first = 1, int last = 0);
};

}  // namespace test_support
