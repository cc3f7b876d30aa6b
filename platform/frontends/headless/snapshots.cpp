/*
 * Saves screens as numbered files in one directory. The constructor creates the directory, and
 * each write puts out the text file first, then hands the same stem to the image writer, if one is
 * set, for the PNG.
 */
#include "platform/frontends/headless/snapshots.h"

#include <cstdio>

#include "platform/pc/errors.h"
#include "platform/pc/text_snapshot.h"

namespace frontends {

SnapshotWriter::SnapshotWriter(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec)
        throw pc::CourseDataError("cannot create the snapshot directory " + dir_.string() + ": " +
                                  ec.message());
}

void SnapshotWriter::write(const pc::Machine& machine, const std::string& tag) {
    // Counted before anything can fail, so a write that throws still uses up its number; the first
    // is 0001.
    ++count_;
    char number[16];
    std::snprintf(number, sizeof number, "%04d-", count_);
    const std::filesystem::path stem =
        dir_ / (number + (tag.empty() ? std::string("screen") : tag));
    std::filesystem::path text_file = stem;
    text_file += ".txt";
    text_ = pc::text_snapshot(machine.display);
    text_ += '\n';
    text_ += pc::colour_snapshot(machine.display);
    std::FILE* out = std::fopen(text_file.c_str(), "wb");
    const bool written = out && std::fwrite(text_.data(), 1, text_.size(), out) == text_.size();
    // Closing may flush the last bytes, so a failed close counts as a failed write.
    if (out && std::fclose(out) != 0) out = nullptr;
    if (!out || !written)
        throw pc::CourseDataError("cannot write the snapshot " + text_file.string());
    if (image_writer_) {
        std::filesystem::path image_file = stem;
        image_file += ".png";
        image_writer_(machine.display, image_file);
    }
}

}  // namespace frontends
