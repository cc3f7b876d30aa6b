// A customer statement exercise run for tests: a headless lesson with a course text script,
// picture files in a temporary course directory, and records of the screen at every key wait.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modules/statement_exercise/statement_exercise.h"
#include "platform/pc/text_snapshot.h"
#include "tests/support/lesson_fixture.h"

namespace statement_test {

// A picture file in memory-image form: marker, four ignored bytes, data length, then the
// image block (width in bits, height, rows of packed two-bit pixels, leftmost in the top bits).
inline std::vector<std::uint8_t> picture_file(int width, int height,
                                              const std::function<int(int, int)>& colour) {
    const int row_bytes = (2 * width + 7) / 8;
    std::vector<std::uint8_t> block{
        static_cast<std::uint8_t>((2 * width) & 0xFF), static_cast<std::uint8_t>((2 * width) >> 8),
        static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8)};
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(row_bytes), 0);
        for (int x = 0; x < width; ++x)
            row[static_cast<std::size_t>(x / 4)] |=
                static_cast<std::uint8_t>((colour(x, y) & 3) << (6 - 2 * (x % 4)));
        block.insert(block.end(), row.begin(), row.end());
    }
    const auto n = block.size();
    std::vector<std::uint8_t> file{0xFD,
                                   0x00,
                                   0xB8,
                                   0x00,
                                   0x00,
                                   static_cast<std::uint8_t>(n & 0xFF),
                                   static_cast<std::uint8_t>(n >> 8)};
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

// The pitches of the speakers' tones and of the warning beep.
constexpr double kLeftNoteHz = 41.2;
constexpr double kRightNoteHz = 73.4;
constexpr double kBeepHz = 800;

struct StatementRun : test_support::LessonFixture {
    test_support::TempDir dir;
    std::vector<std::string> screens_at_waits;  // the whole screen at every key wait
    std::vector<frame::List> answers_at_waits;  // work_text_4[1..5] at every key wait

    StatementRun() {
        machine.disk.set_default_directory(dir.path());
        state.file_prefix = "";
        state.pause_code = 1;
        state.prompt_texts[1] = "Press a key";
        state.handback_code = 7;
        state.next_step = 0;
        state.prompt_position = "2579";
        state.return_program = "course_driver";
        state.module_arg1 = "1";
        // As an earlier run of the scene leaves it: scripts without pictures play over it.
        machine.display.set_mode(pc::ScreenMode::graphics, true);
        machine.set_key_wait_hook([this](const pc::Machine& m) {
            screens_at_waits.push_back(pc::text_snapshot(m.display));
            answers_at_waits.push_back(answers());
        });
    }

    // The script: these records from record 1 to the last.
    void script(const std::vector<std::string>& lines) {
        open_text(lines);
        state.text_first_record = 1;
        state.text_last_record = static_cast<float>(lines.size());
    }

    std::string play(const std::string& key_script = "") {
        keys(key_script);
        return run(modules::statement_exercise);
    }

    frame::List answers() const {
        return frame::List(state.work_text_4.begin() + 1, state.work_text_4.begin() + 6);
    }

    int pixel(int x, int y) const { return machine.display.graphics().pixel(x, y); }

    // Pitches of the tones sounded, rounded to a tenth of a hertz.
    std::vector<double> tones() const {
        std::vector<double> hz;
        for (const auto& s : machine.sounds()) hz.push_back(std::round(s.hz * 10) / 10);
        return hz;
    }
    int beeps() const {
        int n = 0;
        for (const auto& s : machine.sounds()) n += s.hz == kBeepHz;
        return n;
    }
    std::vector<double> notes() const {
        std::vector<double> hz;
        for (double h : tones())
            if (h != kBeepHz) hz.push_back(h);
        return hz;
    }

    // Row r of the screen at the n-th key wait (from 0), trailing blanks removed.
    std::string row_at_wait(std::size_t n, int r) const {
        std::string all = screens_at_waits.at(n);
        std::size_t start = 0;
        for (int i = 1; i < r; ++i) start = all.find('\n', start) + 1;
        std::string line = all.substr(start, all.find('\n', start) - start);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line;
    }
};

// `text` printed from column `column` (as a row reads with trailing blanks removed).
inline std::string at_column(int column, const std::string& text) {
    return std::string(static_cast<std::size_t>(column - 1), ' ') + text;
}

}  // namespace statement_test
