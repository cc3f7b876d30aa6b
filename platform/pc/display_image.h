// The display as bytes: everything of the PC's display that a program can see or that shows
// (the mode, the four text pages, the graphics screen and its printed characters, colours,
// palette, border, cursor, pen and the display memory bytes programs wrote), so that a run
// that goes on later starts on the very screen an earlier one left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/pc/display.h"

namespace pc {

// The length of what save_display gives, given the number of display memory bytes written.
std::size_t display_image_size(std::size_t memory_bytes);

// save_display (declared with Display) gives the bytes; load_display puts them back. Bytes
// that save_display cannot have given (another length or layout, a value out of its range)
// are a CourseDataError saying what is wrong, and the display is left as it was.

// Checks bytes as load_display does, without a display to put them in.
void check_display(std::span<const std::uint8_t> bytes);

}  // namespace pc
