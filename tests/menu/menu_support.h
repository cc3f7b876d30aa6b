// Helpers for the menu, box text and text page scenarios: a front end that keeps a copy of
// the display every time the machine presents it (at every pause, tone and key wait), and
// readers for cells of a kept display.
#pragma once

#include <string>
#include <vector>

#include "frame/lesson.h"
#include "platform/pc/cp437.h"
#include "platform/pc/errors.h"
#include "platform/pc/key_script.h"
#include "platform/pc/machine.h"
#include "platform/pc/text_snapshot.h"
#include "tests/support/lesson_fixture.h"

namespace menu_test {

// A headless front end that records what it was asked to show.
class RecordingHost final : public pc::Host {
  public:
    bool interactive() const override { return false; }
    void present(const pc::Display& display) override { presented.push_back(display); }
    void collect_keys(pc::Keyboard&, int) override {}
    void sleep_ms(double) override {}
    void play_tone(double, double) override {}

    std::vector<pc::Display> presented;
};

// Like test_support::LessonFixture, with the recording front end and one-step pauses of 1 ms.
struct RecordingFixture {
    RecordingHost host;
    pc::Machine machine{host};
    frame::CourseState state;
    frame::Lesson lesson{.state = state, .pc = machine, .record = std::string(40, ' ')};

    RecordingFixture() { machine.set_step_ms(1); }
    void open_text(const std::vector<std::string>& lines) {
        machine.files.open(frame::kCourseTextFile,
                           pc::RecordFile("TEST.DAT", test_support::records(lines)));
    }
    void keys(const std::string& script) {
        machine.set_key_script(pc::KeyScript::parse(script, "test keys"));
    }
    std::string run(const frame::ProgramBody& program) {
        machine.set_current_program("program under test");
        program(lesson);
        return machine.take_next_program().value_or("");
    }
};

inline const pc::Cell& cell(const pc::Display& display, int row, int column) {
    return display.text().cell(display.visible_page(), row, column);
}

// Columns first..last of a row as UTF-8, trailing blanks removed.
inline std::string text_at(const pc::Display& display, int row, int first, int last) {
    std::string bytes;
    for (int c = first; c <= last; ++c) bytes += static_cast<char>(cell(display, row, c).ch);
    std::string text = pc::cp437_to_utf8(bytes);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace menu_test
