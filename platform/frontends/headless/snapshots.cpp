#include "platform/frontends/headless/snapshots.h"

#include <cstdio>
#include <fstream>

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
    ++count_;
    char number[16];
    std::snprintf(number, sizeof number, "%04d-", count_);
    const std::filesystem::path stem =
        dir_ / (number + (tag.empty() ? std::string("screen") : tag));
    std::filesystem::path text_file = stem;
    text_file += ".txt";
    std::ofstream out(text_file, std::ios::binary);
    out << pc::text_snapshot(machine.display) << "\n" << pc::colour_snapshot(machine.display);
    if (!out) throw pc::CourseDataError("cannot write the snapshot " + text_file.string());
    if (image_writer_) {
        std::filesystem::path image_file = stem;
        image_file += ".png";
        image_writer_(machine.display, image_file);
    }
}

}  // namespace frontends
