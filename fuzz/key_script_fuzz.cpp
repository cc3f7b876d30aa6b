// Key scripts.
#include "fuzz/fuzz_support.h"
#include "platform/pc/errors.h"
#include "platform/pc/key_script.h"

// A script that parses is also read to its end, so errors raised by next() are reached as well as
// those of parse().
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto script = pc::KeyScript::parse(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
        while (!script.done()) script.next();
    } catch (const pc::CourseDataError&) {
    }
    return 0;
}
