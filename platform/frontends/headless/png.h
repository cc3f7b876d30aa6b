// PNG files of the screen: the display as the PC's monitor showed it (pc::render_display),
// and PNG files read back for comparisons in tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/pc/display.h"
#include "platform/pc/render.h"

namespace frontends {

// Writes the image as an 8-bit RGB PNG file. A file that cannot be written is a
// pc::CourseDataError naming it.
void save_png(const pc::Image& image, const std::filesystem::path& file);

// Reads a PNG file as an RGB image. A missing or unreadable file is a pc::CourseDataError.
pc::Image load_png(const std::filesystem::path& file);

// Writes screens as palette PNG files, one after another, as fast as snapshots at every key
// wait need: text screens with the 16 PC colours at 4 bits a pixel, the graphics screen with
// its four colours at 2 bits, compressed band by band with a fast run-length coder; a band
// keeps its bytes from one file to the next while its part of the screen does not change.
// The files read back as the same RGB pixels as pc::render_display.
class DisplayPngWriter {
  public:
    DisplayPngWriter();
    ~DisplayPngWriter();
    DisplayPngWriter(DisplayPngWriter&&) noexcept;
    DisplayPngWriter& operator=(DisplayPngWriter&&) noexcept;

    // The PNG file of the visible screen, cursor included; valid until the next call.
    const std::vector<std::uint8_t>& encode(const pc::Display& display);
    // Writes it to the file. A file that cannot be written is a pc::CourseDataError naming it.
    void write(const pc::Display& display, const std::filesystem::path& file);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes the visible screen as the monitor showed it, cursor included.
void save_display_png(const pc::Display& display, const std::filesystem::path& file);

// The snapshot writer's image writer: one DisplayPngWriter for every snapshot of a run.
std::function<void(const pc::Display&, const std::filesystem::path&)> display_png_snapshots();

}  // namespace frontends
