/*
 * Prepares a lesson program's input, runs the program and turns the screen into text that a test
 * can compare. Course lines become fixed 40-byte records before the machine opens them, and key
 * scripts are parsed before the machine gets them. Both belong before `run`, because the program
 * body executes inside that call. The fixture's methods share one machine, so screen reads after a
 * run see what that run left there.
 */
#include "tests/support/lesson_fixture.h"

#include <fstream>
#include <iterator>
#include <random>

#include "platform/pc/key_script.h"
#include "platform/pc/text_snapshot.h"

namespace test_support {

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // When the file did not open, the first iterator equals the end iterator at once, which gives
    // the empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> records(const std::vector<std::string>& lines) {
    std::vector<std::uint8_t> bytes;
    for (const auto& line : lines) {
        std::string record = line.substr(0, 40);
        record.resize(40, ' ');
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

std::string screen_text(const pc::Display& display, int top, int left, int bottom, int right) {
    const std::string snapshot = pc::text_snapshot(display);
    std::string out;
    std::size_t at = 0;
    // Each step moves `at` just past a line break, so top 3 takes two steps. Every row up to
    // `bottom` is expected to end in '\n'.
    for (int row = 1; row <= top - 1; ++row) at = snapshot.find('\n', at) + 1;
    for (int row = top; row <= bottom; ++row) {
        const std::size_t end = snapshot.find('\n', at);
        const std::string_view line(snapshot.data() + at, end - at);
        // Columns are characters: a UTF-8 sequence starts at every byte that is not 10xxxxxx.
        std::string cells;
        // Of a two-byte character such as C3 A9, the first byte raises the count and the second
        // leaves it alone, so both land in the same column and are kept or dropped together.
        int column = 0;
        for (char c : line) {
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
            if (column >= left && column <= right) cells += c;
        }
        while (!cells.empty() && cells.back() == ' ') cells.pop_back();
        out += (row > top ? "\n" : "") + cells;
        at = end + 1;
    }
    return out;
}

std::string literal_screen(std::string_view text) {
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    return std::string(text);
}

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("course-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code form reports a failed removal without throwing, as an exception must not
    // leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
    return write(name, std::vector<std::uint8_t>(content.begin(), content.end()));
}

std::filesystem::path TempDir::write(const std::string& name,
                                     const std::vector<std::uint8_t>& content) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    // `out` is closed as the function returns, so the caller can read the file at once.
    return file;
}

LessonFixture::LessonFixture() { machine.set_step_ms(0); }

void LessonFixture::open_text(const std::vector<std::string>& lines, const std::string& name) {
    machine.files.open(frame::kCourseTextFile, pc::RecordFile(name, records(lines)));
}

void LessonFixture::keys(const std::string& script) {
    machine.set_key_script(pc::KeyScript::parse(script, "test keys"));
}

std::string LessonFixture::run(const frame::ProgramBody& program) {
    machine.set_current_program("program under test");
    program(lesson);
    // An empty result means that the body named no program to follow.
    return machine.take_next_program().value_or("");
}

std::string LessonFixture::row(int r) const { return pc::screen_row(machine.display, r); }

std::string LessonFixture::screen(int top, int left, int bottom, int right) const {
    return screen_text(machine.display, top, left, bottom, right);
}

void LessonFixture::text(const std::vector<std::string>& records, int first, int last) {
    open_text(records);
    state.text_first_record = static_cast<float>(first);
    // With three records and the defaults, the course text runs from record 1 to record 3.
    state.text_last_record = static_cast<float>(last ? last : static_cast<int>(records.size()));
}

std::string LessonFixture::rows(int first, int last) const {
    std::string out;
    for (int r = first; r <= last; ++r) out += (r > first ? "\n" : "") + row(r);
    return out;
}

}  // namespace test_support
