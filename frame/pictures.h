// Picture files and picture slots: memory-image pictures loaded into fixed-size slots and
// placed on the graphics screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
    // The file last loaded into the slot, for messages.
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

  private:
    std::vector<std::uint8_t> bytes_;
    std::string name_ = "an empty picture slot";
};

// What messages call the course state's picture store.
inline constexpr const char* kPictureStoreName = "the picture store (frame_picture)";

// The data part of a memory-image file (a picture or the font): the bytes after the seven-byte
// header, as many as the header's data length says; bytes after them (such as the end-of-file
// mark that DOS tools add) are ignored. A file without the 0xFD marker or shorter than its
// header says is a pc::CourseDataError naming `name`.
std::span<const std::uint8_t> memory_image_data(std::span<const std::uint8_t> file,
                                                const std::string& name);

// Picture files that `course picture` makes from colours say which graphics palette the
// colours were painted in: their header's segment is the colour screen's (0xB800) and its
// offset, which loading ignores, holds the letter "P" and the palette's digit. Nothing when
// the file does not say.
std::optional<int> painted_palette(std::span<const std::uint8_t> file);
void mark_painted_palette(std::span<std::uint8_t> file, int palette);

// Reads the picture file `name` (the caller puts `file_prefix` and any extension in front
// and behind) and copies its data part into the slot. A missing file, a file without the
// memory-image marker or shorter than its header says, data larger than the slot, or an image
// larger than the data that holds it is a pc::CourseDataError naming the file.
void load_picture(Lesson& lesson, PictureSlot& slot, const std::string& name);

// Draws the image block held in the slot (or any image block, such as the picture store,
// which `name` names) with its top-left pixel at (x, y), clipped at the screen edges. The
// block's own width and height decide what is drawn. A block shorter than its header, or whose
// rows reach past the bytes that hold it, is a pc::CourseDataError. A picture that reaches past
// an edge is drawn clipped, and the problem is noted for whoever runs the course.
void place_picture(Lesson& lesson, const PictureSlot& slot, int x, int y, pc::PlaceMode mode);
void place_picture(Lesson& lesson, std::span<const std::uint8_t> block, const std::string& name,
                   int x, int y, pc::PlaceMode mode);

// The problem with a picture of this shape placed at (x, y) when part of it falls off the
// 320x200 screen; "" when all of it is on the screen. `name` names the picture.
std::string off_screen_problem(const std::string& name, const pc::ImageBlockShape& shape, int x,
                               int y);

}  // namespace frame
