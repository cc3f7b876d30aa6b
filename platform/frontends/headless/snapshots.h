// Snapshots of the screen into a directory: at every key wait and at the end of a run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/pc/machine.h"

namespace frontends {

// Writes NNNN-PROGRAM.txt files: the visible screen as UTF-8 text, a blank line, then the
// colour layer (see pc::colour_snapshot). An image writer, when set, adds NNNN-PROGRAM.png.
class SnapshotWriter {
  public:
    explicit SnapshotWriter(std::filesystem::path dir);

    using ImageWriter = std::function<void(const pc::Display&, const std::filesystem::path&)>;
    void set_image_writer(ImageWriter writer) { image_writer_ = std::move(writer); }

    // Writes one snapshot; `tag` goes into the file name (a program name or "end").
    void write(const pc::Machine& machine, const std::string& tag);
    int count() const { return count_; }
    const std::filesystem::path& directory() const { return dir_; }

  private:
    std::filesystem::path dir_;
    ImageWriter image_writer_;
    int count_ = 0;
    std::string text_;  // the text file being written, its buffer kept
};

}  // namespace frontends
