// Picture files and picture slots: memory-image pictures loaded into fixed-size slots and
// placed on the graphics screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frame/lesson.h"
#include "platform/pc/graphics_screen.h"

namespace frame {

// A block of fixed capacity that a program owns for its run. It holds the data part of the
// last picture file loaded into it, from its first byte on; bytes beyond keep what they held.
class PictureSlot {
public:
    explicit PictureSlot(std::size_t capacity) : bytes_(capacity, 0) {}
    std::size_t capacity() const { return bytes_.size(); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::span<std::uint8_t> bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads the picture file `name` (the caller puts `file_prefix` and any extension in front
// and behind) and copies its data part into the slot. A missing file, a file without the
// memory-image marker, or data larger than the slot is a pc::CourseDataError naming the file.
void load_picture(Lesson& lesson, PictureSlot& slot, const std::string& name);

// Draws the image block held in the slot (or any image block, such as the picture store)
// with its top-left pixel at (x, y), clipped at the screen edges.
void place_picture(Lesson& lesson, const PictureSlot& slot, int x, int y, pc::PlaceMode mode);
void place_picture(Lesson& lesson, std::span<const std::uint8_t> block, int x, int y, pc::PlaceMode mode);

}  // namespace frame
