/*
 * Checks memory-image files, keeps their picture data in slots and places it on the graphics
 * screen. Loading goes from the disk through memory_image_data, which strips the header, and
 * reaches the slot only after the size checks have passed. Placing measures the block again,
 * because it may also come from somewhere other than a loaded slot. Bad data stops the program
 * with an error, while a picture that overlaps a screen edge is only noted and still drawn. Two
 * helpers read and write a palette digit in header bytes that loading does not look at.
 */
#include "frame/pictures.h"

#include <algorithm>

#include "platform/pc/errors.h"
#include "platform/pc/shown_text.h"

namespace frame {
namespace {

constexpr std::uint8_t kMemoryImageMarker = 0xFD;
constexpr std::uint8_t kPaletteLetter = 'P';  // in the header's offset, with the palette
constexpr std::size_t kHeaderBytes = 7;

std::string size_text(const pc::ImageBlockShape& shape) {
    return std::to_string(shape.width) + "x" + std::to_string(shape.height) + " pixels";
}

}  // namespace

std::optional<int> painted_palette(std::span<const std::uint8_t> file) {
    // Bytes 1 and 2 are the segment 0xB800, low byte first. All five leading bytes must match, so
    // an ordinary offset is not taken for a palette note.
    if (file.size() < kHeaderBytes || file[0] != kMemoryImageMarker || file[1] != 0x00 ||
        file[2] != 0xB8 || file[3] != kPaletteLetter || (file[4] != '0' && file[4] != '1'))
        return std::nullopt;
    return file[4] - '0';
}

// Leaves byte 0 alone, so painted_palette finds the note only in a file that already starts with
// the 0xFD marker. A file shorter than the header stays unchanged.
void mark_painted_palette(std::span<std::uint8_t> file, int palette) {
    if (file.size() < kHeaderBytes) return;
    file[1] = 0x00;
    file[2] = 0xB8;
    file[3] = kPaletteLetter;
    // Only the lowest bit counts, which keeps the digit at "0" or "1": palette 3 is stored as "1".
    file[4] = static_cast<std::uint8_t>('0' + (palette & 1));
}

// The result is a view into `file`, not a copy, so the caller must keep the file's bytes alive
// while using it.
std::span<const std::uint8_t> memory_image_data(std::span<const std::uint8_t> file,
                                                const std::string& name) {
    if (file.empty() || file[0] != kMemoryImageMarker)
        throw pc::CourseDataError("the file " + pc::shown(name) +
                                  " is not a memory-image file: its first byte must be 0xFD (253)");
    if (file.size() < kHeaderBytes)
        throw pc::CourseDataError("the file " + pc::shown(name) +
                                  " ends inside its seven-byte header");
    // The length is stored low byte first: bytes 0x80 and 0x3E give 0x3E80, or 16000.
    const std::size_t length = file[5] | (file[6] << 8);
    // The header check above keeps this unsigned subtraction from wrapping round.
    if (file.size() - kHeaderBytes < length)
        throw pc::CourseDataError("the file " + pc::shown(name) + " says it holds " +
                                  std::to_string(length) + " bytes of data but has only " +
                                  std::to_string(file.size() - kHeaderBytes));
    return file.subspan(kHeaderBytes, length);
}

void load_picture(Lesson& lesson, PictureSlot& slot, const std::string& name) {
    // `data` below points into this vector, so it has to live until the copy is done.
    const std::vector<std::uint8_t> file = lesson.pc.disk.read_all(name);
    const std::span<const std::uint8_t> data = memory_image_data(file, name);
    // All checks come before the copy, so a rejected file leaves the slot's bytes and name as they
    // were.
    if (data.size() > slot.capacity())
        throw pc::CourseDataError("the picture file " + pc::shown(name) + " holds " +
                                  std::to_string(data.size()) + " bytes of data, more than the " +
                                  std::to_string(slot.capacity()) +
                                  " bytes that its picture slot holds");
    const auto shape = pc::image_block_shape(data);
    if (!shape)
        throw pc::CourseDataError("the picture file " + pc::shown(name) + " holds " +
                                  std::to_string(data.size()) +
                                  " bytes of data, too few for a picture's width and height");
    if (shape->bytes() > data.size())
        throw pc::CourseDataError("the picture file " + pc::shown(name) + " holds a picture of " +
                                  size_text(*shape) + ", which takes " +
                                  std::to_string(shape->bytes()) + " bytes, but only " +
                                  std::to_string(data.size()) + " bytes of data");
    // A smaller picture overwrites only the start of the slot; the capacity check above keeps the
    // copy within bounds.
    std::copy(data.begin(), data.end(), slot.bytes().begin());
    slot.set_name(name);
}

// Passes the slot's whole capacity, not the length last loaded, so the size check in the other
// overload measures against the capacity.
void place_picture(Lesson& lesson, const PictureSlot& slot, int x, int y, pc::PlaceMode mode) {
    place_picture(lesson, slot.bytes(), slot.name(), x, y, mode);
}

void place_picture(Lesson& lesson, std::span<const std::uint8_t> block, const std::string& name,
                   int x, int y, pc::PlaceMode mode) {
    const auto shape = pc::image_block_shape(block);
    if (!shape)
        throw pc::CourseDataError(
            "there is no picture to place: its " + std::to_string(block.size()) +
            " bytes are too few for a width and a height (was a picture loaded, or, "
            "for the picture store, frame_picture set in the course script?)");
    if (shape->bytes() > block.size())
        throw pc::CourseDataError("the picture to place is " + size_text(*shape) +
                                  ", which takes " + std::to_string(shape->bytes()) +
                                  " bytes, but only " + std::to_string(block.size()) +
                                  " bytes hold it");
    // Noting the problem does not stop the drawing.
    if (const std::string problem = off_screen_problem(name, *shape, x, y); !problem.empty())
        lesson.pc.note_problem(problem);
    lesson.pc.display.graphics().place_image(block, x, y, mode);
}

std::string off_screen_problem(const std::string& name, const pc::ImageBlockShape& shape, int x,
                               int y) {
    // `right` and `bottom` lie one past the last pixel: at x = 300 a width of 20 gives 320 and
    // still fits, while a width of 30 gives 330 and the message names column 329.
    const int right = x + shape.width, bottom = y + shape.height;
    if (x >= 0 && y >= 0 && right <= pc::GraphicsScreen::width &&
        bottom <= pc::GraphicsScreen::height)
        return "";
    return pc::shown(name) + ": the picture of " + size_text(shape) + " placed at (" +
           std::to_string(x) + ", " + std::to_string(y) +
           ") reaches past the edge of the 320x200 screen, to (" + std::to_string(right - 1) +
           ", " + std::to_string(bottom - 1) + "); the part past the edge is not drawn";
}

}  // namespace frame
