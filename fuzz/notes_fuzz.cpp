// Note strings played on the speaker.
#include "fuzz/fuzz_support.h"
#include "platform/pc/errors.h"
#include "platform/pc/notes.h"

// The World is built anew for each input, so no machine state carries over from one note string to
// the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::World world;
    try {
        pc::play_notes(world.machine, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const pc::CourseDataError&) {
    }
    return 0;
}
