// Drawing strings: any commands, with named substrings that may run one another.
#include "fuzz/fuzz_support.h"
#include "platform/pc/drawing_string.h"
#include "platform/pc/errors.h"

// Text before the first "|" is drawn and the text after it becomes A$. B$ runs A$, so an A$ that
// runs B$ makes the two call each other. Without a "|" the whole input is drawn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto split = text.find('|');
    pc::DrawingStringNames names;
    names["A$"] = split == std::string::npos ? "R5" : text.substr(split + 1);
    names["B$"] = "XA$;D3";
    pc::GraphicsScreen screen;
    try {
        pc::draw_string(screen, text.substr(0, split), names);
    } catch (const pc::CourseDataError&) {
    }
    return 0;
}
