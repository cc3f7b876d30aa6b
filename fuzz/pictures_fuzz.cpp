// Pictures: any file loaded into a slot and placed anywhere, in both modes.
#include <algorithm>

#include "frame/pictures.h"
#include "fuzz/fuzz_support.h"
#include "platform/pc/errors.h"

// Four leading bytes give a slot capacity of 0 to 4080 in steps of 16, an even x from -160 to 350,
// a y from -28 to 227 and the mode, so places off the screen edges are included.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in{data, size};
    const int capacity = in.take(256) * 16;
    const int x = in.take(256) * 2 - 160;
    const int y = in.take(256) - 28;
    const auto mode = in.take(2) ? pc::PlaceMode::exclusive_or : pc::PlaceMode::overwrite;
    fuzz::World world;
    const std::string bytes = in.rest();
    std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
    try {
        const auto data_part =
            frame::memory_image_data(std::span<const std::uint8_t>(file), "fuzz.scr");
        frame::PictureSlot slot(static_cast<std::size_t>(capacity));
        // The copy needs the data to fit the slot; larger data skips the slot and is only placed
        // straight from the file bytes below.
        if (data_part.size() <= slot.capacity()) {
            std::copy(data_part.begin(), data_part.end(), slot.bytes().begin());
            frame::place_picture(world.lesson, slot, x, y, mode);
        }
        frame::place_picture(world.lesson, data_part, "fuzz.scr", x, y, mode);
    } catch (const pc::CourseDataError&) {
    }
    return 0;
}
