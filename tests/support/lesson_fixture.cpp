#include "tests/support/lesson_fixture.h"

#include <fstream>
#include <iterator>
#include <random>

#include "platform/pc/key_script.h"
#include "platform/pc/text_snapshot.h"

namespace test_support {

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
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

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("course-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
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
    return machine.take_next_program().value_or("");
}

std::string LessonFixture::row(int r) const { return pc::screen_row(machine.display, r); }

std::string LessonFixture::rows(int first, int last) const {
    std::string out;
    for (int r = first; r <= last; ++r) out += (r > first ? "\n" : "") + row(r);
    return out;
}

}  // namespace test_support
