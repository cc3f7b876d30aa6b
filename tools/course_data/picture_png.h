// Pictures for course authors as PNG files: a memory-image picture written as a four-colour
// indexed PNG, and PNG files read back into pictures.
//
// Written PNGs have a palette of four entries, the colours that pixel values 0-3 show on the
// graphics screen with the given palette and background, so palette index = pixel value.
// Read PNGs are either indexed (the palette index is the pixel value; an index above 3 is an
// error) or of any other colour type, whose colours must be exactly those of one graphics
// palette (green, red, brown or cyan, magenta, light grey) plus one background colour of
// the 16 PC colours; transparency is ignored.
#pragma once

#include <filesystem>
#include <optional>

#include "tools/course_data/picture_art.h"

namespace course_data {

struct PngColours {
    int palette = 1;     // graphics palette 0 or 1
    int background = 0;  // PC colour 0-15 of pixel value 0
};

// Writes the image as a PNG of bit depth 2 with a four-entry palette. A file that cannot be
// written is a pc::CourseDataError naming it.
void write_picture_png(const PixelImage& image, const PngColours& colours,
                       const std::filesystem::path& file);

// What the colours of a PNG that is not indexed stand for: any field left out is found from
// the picture's own colours (palette 1 is tried before palette 0).
struct PngColourChoice {
    std::optional<int> palette;
    std::optional<int> background;
};

// Reads a PNG as a picture. A file that is not a readable PNG, is larger than the screen,
// or has a pixel that is no picture colour (the error names the first such pixel, its colour
// and the colours allowed) is a pc::CourseDataError naming the file.
PixelImage read_picture_png(const std::filesystem::path& file, const PngColourChoice& choice = {});

}  // namespace course_data
