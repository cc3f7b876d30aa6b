// PNG files of the screen: the display as the PC's monitor showed it (pc::render_display),
// written as 8-bit RGB with libpng, and read back for comparisons in tests.
#pragma once

#include <filesystem>

#include "platform/pc/display.h"
#include "platform/pc/render.h"

namespace frontends {

// Writes the image as an 8-bit RGB PNG file. A file that cannot be written is a
// pc::CourseDataError naming it.
void save_png(const pc::Image& image, const std::filesystem::path& file);

// Reads a PNG file as an RGB image. A missing or unreadable file is a pc::CourseDataError.
pc::Image load_png(const std::filesystem::path& file);

// Writes the visible screen as the monitor showed it, cursor included (the snapshot writer's
// image writer).
void save_display_png(const pc::Display& display, const std::filesystem::path& file);

}  // namespace frontends
