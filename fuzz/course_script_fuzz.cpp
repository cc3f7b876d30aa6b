// Course scripts: any TOML text loaded and checked.
#include "driver/course_script.h"
#include "fuzz/file_fuzz.h"
#include "platform/pc/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::input_file(data, size, "course.toml");
    try {
        driver::load_course_script(file);
    } catch (const pc::CourseDataError&) {
    }
    return 0;
}
