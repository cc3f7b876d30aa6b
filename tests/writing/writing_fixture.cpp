/*
 * Builds course text records for tests, runs a lesson program against them and keeps what the
 * display showed. The constructor points the machine's disk at the temporary directory and
 * installs a hook that adds one Screen to screens at each key wait. Course files must be written
 * before run_program; screens, started and the cell helpers are read after it.
 */
#include "tests/writing/writing_fixture.h"

#include "platform/pc/errors.h"
#include "platform/pc/text_snapshot.h"

namespace writing_test {

std::vector<std::string> paired_section(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        out.push_back(line.substr(0, 40));
        // Lengths count bytes. A 50-byte line gives records of 40 and 10 bytes; a line of 40 or
        // fewer still gives an empty second record, which keeps the pairs in step.
        out.push_back(line.size() > 40 ? line.substr(40) : "");
    }
    out.push_back(">");
    return out;
}

std::vector<std::string> marked_section(const std::vector<std::string>& halves,
                                        const std::string& last) {
    std::vector<std::string> out;
    for (const auto& half : halves) out.push_back(" " + half);
    out.push_back(">" + last);
    return out;
}

std::vector<std::string> join(const std::vector<std::vector<std::string>>& sections) {
    std::vector<std::string> out;
    for (const auto& section : sections) out.insert(out.end(), section.begin(), section.end());
    return out;
}

WritingTest::WritingTest() {
    machine.disk.set_default_directory(dir_.path());
    state.colour_01 = 1;
    state.colour_04 = 4;
    state.colour_11 = 11;
    state.colour_13 = 13;
    state.colour_14 = 14;
    state.colour_15 = 15;
    state.pause_code = 1;
    state.handback_code = 3;
    state.prompt_texts[1] = "Press the space bar";
    state.pause_message = "Space to go on";
    state.next_step = 0;
    state.return_program = "course_driver";
    // The rows are copied out as text because the display goes on changing once the program
    // continues.
    machine.set_key_wait_hook([this](const pc::Machine& m) {
        Screen screen;
        for (int r = 1; r <= 25; ++r) screen.rows.push_back(pc::screen_row(m.display, r));
        screen.visible_page = m.display.visible_page();
        screen.border = m.display.border();
        screen.cursor_row = m.display.cursor_row();
        screen.cursor_column = m.display.cursor_column();
        screens.push_back(std::move(screen));
    });
}

void WritingTest::write_file(const std::string& name, const std::vector<std::string>& records,
                             bool open) {
    dir_.write(name, test_support::records(records));
    if (open) open_text(records, name);
}

void WritingTest::write_help(const std::vector<std::string>& lines) {
    // Three filler records come first, so the pairs start at record 4.
    write_file("help.dat",
               join({{"help record 1", "help record 2", "help record 3"}, paired_section(lines)}));
}

bool WritingTest::run_program(const frame::ProgramBody& program) {
    try {
        // Assigned only when run returns; if the keys run out, started keeps its earlier value.
        started = run(program);
        return true;
    } catch (const pc::KeysExhausted&) {
        return false;
    }
}

// Reads the display as it stands now, not a recorded Screen, and misses text on a hidden page.
char WritingTest::char_at(int row, int column) const {
    const auto& d = machine.display;
    return static_cast<char>(d.text().cell(d.visible_page(), row, column).ch);
}

int WritingTest::fg_at(int row, int column) const {
    const auto& d = machine.display;
    return d.text().cell(d.visible_page(), row, column).fg;
}

int WritingTest::bg_at(int row, int column) const {
    const auto& d = machine.display;
    return d.text().cell(d.visible_page(), row, column).bg;
}

int WritingTest::beeps() const { return static_cast<int>(machine.sounds().size()); }

}  // namespace writing_test
