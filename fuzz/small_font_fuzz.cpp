// The 64-column font: any font data, drawn with any text anywhere.
#include "frame/small_font.h"
#include "fuzz/fuzz_support.h"
#include "platform/pc/errors.h"

// Columns run from -8 to 71 and rows from -2 to 27, so text can start outside the grid. The bytes
// left after the text go to the font as bare data, with no file header to strip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in{data, size};
    const int column = in.take(80) - 8;
    const int row = in.take(30) - 2;
    const int text_length = in.take(32);
    std::string text;
    // When the input runs out, take() gives 0, so the text is filled up with code 0, which has no
    // glyph.
    for (int i = 0; i < text_length; ++i) text += static_cast<char>(in.take(256));
    fuzz::World world;
    const std::string bytes = in.rest();
    try {
        const frame::SmallFont font(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size()),
            "fuzz.fnt");
        frame::draw_small_text(world.lesson, font, text, column, row);
    } catch (const pc::CourseDataError&) {
    }
    return 0;
}
