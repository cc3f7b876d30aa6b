// The PC's 8x8 character set: one byte per glyph row, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

using Glyph8x8 = std::array<std::uint8_t, 8>;

// The 256 glyphs of code page 437 in 8x8 cells, as the PC's graphics modes drew them.
const std::array<Glyph8x8, 256>& font8x8();

}  // namespace pc
