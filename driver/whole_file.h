// Files that `course` writes for its user (course data made by the authoring commands, the
// course state at the end of a run): each is written whole or not at all.
#pragma once

#include <filesystem>
#include <string_view>

namespace driver {

// Writes BYTES as FILE. A plain file (new, or one that is there, through a symbolic link too)
// is written beside it under a temporary name, flushed to the disk and then renamed over it
// in one step, keeping the old file's permissions, so that a write that fails (a full disk, a
// file size limit) or a crash leaves the old file as it was; a file that may not be written
// is refused. Anything else (a device, a pipe, such as /dev/stdout) is written directly. A
// failure is a pc::CourseDataError naming FILE, the system's reason, and that the old file
// is kept.
void write_whole_file(const std::filesystem::path& file, std::string_view bytes);

// The same check a run makes before it starts: whether FILE could be written (its directory
// is there, is a directory, and may be written in); what stops it is a pc::CourseDataError
// naming FILE and the reason, with `what_to_do` after it.
void check_writable(const std::filesystem::path& file, std::string_view what_to_do);

}  // namespace driver
