// Course text sources packed into record files, and unpacked again.
#include "fuzz/fuzz_support.h"
#include "platform/pc/errors.h"
#include "tools/course_data/text_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto packed = course_data::pack_text(
            std::string(reinterpret_cast<const char*>(data), size), "fuzz.txt");
        const auto again = course_data::pack_text(course_data::unpack_text(packed.bytes), "again");
        if (again.bytes != packed.bytes)
            __builtin_trap();  // unpack must give back the same records
    } catch (const pc::CourseDataError&) {
    }
    return 0;
}
