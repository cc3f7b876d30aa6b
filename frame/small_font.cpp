/*
 * Turns the bytes of a font file into a checked table of glyph records and draws text from it.
 * load_font builds the file name from the course state, takes the data part of the file and hands
 * it to the SmallFont constructor, which copies and checks it once. After that glyph() only slices
 * the store, and draw_small_text places those slices one cell at a time.
 */
#include "frame/small_font.h"

#include <algorithm>

#include "frame/pictures.h"
#include "platform/pc/errors.h"
#include "platform/pc/shown_text.h"

namespace frame {
namespace {

constexpr int kColumnWidth = 5;
constexpr int kRowHeight = 8;
constexpr std::string_view kDescenders = ",gjpqy;";

}  // namespace

SmallFont::SmallFont(std::span<const std::uint8_t> data, const std::string& name) {
    // Tested before the copy, which would otherwise run past the fixed-size store.
    if (data.size() > store_bytes)
        throw pc::CourseDataError("the font file " + pc::shown(name) + " holds " +
                                  std::to_string(data.size()) + " bytes of data, more than the " +
                                  std::to_string(store_bytes) + " bytes of the font store");
    std::copy(data.begin(), data.end(), store_.begin());
    // glyph_count() and glyph() work from loaded_, so it is set before the loop below calls them.
    // A partial record at the end is not counted: 30 bytes give 2 glyphs, codes 32 and 33.
    loaded_ = data.size();
    for (int code = first_code; code < first_code + glyph_count(); ++code) {
        const auto shape = pc::image_block_shape(glyph(static_cast<std::uint8_t>(code)));
        if (shape->bytes() > record_bytes)
            throw pc::CourseDataError("the font file " + pc::shown(name) + " gives character " +
                                      std::to_string(code) + " a glyph of " +
                                      std::to_string(shape->width) + "x" +
                                      std::to_string(shape->height) +
                                      " pixels, which does not fit in its 12-byte record");
    }
}

std::span<const std::uint8_t> SmallFont::glyph(std::uint8_t code) const {
    // Keeps the slice inside the loaded records; code 65 starts at byte (65 - 32) * 12 = 396.
    if (code < first_code || code - first_code >= glyph_count()) return {};
    return std::span<const std::uint8_t>(store_).subspan((code - first_code) * record_bytes,
                                                         record_bytes);
}

std::string font_file_name(const CourseState& state) {
    // Trailing colons and blanks are dropped first, so "B", "B:" and "B: " all give
    // "B:CHAR64.FNT".
    std::string drive = state.program_drive;
    while (!drive.empty() && (drive.back() == ':' || drive.back() == ' ')) drive.pop_back();
    return drive.empty() ? "CHAR64.FNT" : drive + ":CHAR64.FNT";
}

SmallFont load_font(Lesson& lesson) {
    const std::string name = font_file_name(lesson.state);
    const std::vector<std::uint8_t> file = lesson.pc.disk.read_all(name);
    return SmallFont(memory_image_data(file, name), name);
}

void draw_small_text(Lesson& lesson, const SmallFont& font, std::string_view text, int column,
                     int row) {
    pc::GraphicsScreen& screen = lesson.pc.display.graphics();
    for (const char c : text) {
        const bool descends = kDescenders.find(c) != std::string_view::npos;
        // Column 18 in row 2 gives x = 90 and y = 8, or y = 9 for a "g".
        const int x = kColumnWidth * column, y = kRowHeight * row - kRowHeight + (descends ? 1 : 0);
        screen.place_image(font.glyph(static_cast<std::uint8_t>(c)), x, y,
                           pc::PlaceMode::exclusive_or);
        ++column;
    }
}

}  // namespace frame
