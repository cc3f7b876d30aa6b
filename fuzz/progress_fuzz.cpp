// Progress files: any text loaded as a learner's saved progress.
#include "driver/progress.h"
#include "fuzz/file_fuzz.h"
#include "platform/pc/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::input_file(data, size, "progress.toml");
    try {
        driver::load_progress(file, file.parent_path() / "course.toml");
    } catch (const pc::CourseDataError&) {
    }
    return 0;
}
