/*
 * Replaces a regular file's content in one step, so that its name leads to either the old bytes or
 * the new ones. write_whole_file fills a temporary file beside the target and renames it into
 * place; an existing target that is not a regular file, such as a device or pipe, is written
 * directly. check_writable tests the directory beforehand without writing anything. Failures in
 * both are thrown as pc::CourseDataError with the path the caller gave.
 */
#include "driver/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/pc/errors.h"
#include "platform/pc/shown_text.h"

namespace driver {
namespace {

// `kept` is false for direct writes, where some bytes may already be out, so the message then
// promises nothing about the old content.
[[noreturn]] void cannot_write(const std::filesystem::path& file, int error, bool kept = true) {
    throw pc::CourseDataError("cannot write " + pc::shown_path(file) + ": " + std::strerror(error) +
                              (kept ? " (a file that was there is kept as it was)" : ""));
}

// Writes all of BYTES to FD; 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes no bytes counts as EIO; trying again could loop for ever.
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The file that FILE names: through a symbolic link, the file it leads to.
std::filesystem::path target_of(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(file, ec)) return file;
    // Renaming over the link itself would replace the link and leave the file it leads to
    // unchanged.
    const auto target = std::filesystem::weakly_canonical(file, ec);
    return ec ? file : target;
}

}  // namespace

void write_whole_file(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path target = target_of(file);
    struct stat old {};
    const bool there = ::stat(target.c_str(), &old) == 0;
    if (there && !S_ISREG(old.st_mode)) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) cannot_write(file, errno, false);
        const int error = write_all(fd, bytes);
        ::close(fd);
        if (error != 0) cannot_write(file, error, false);
        return;
    }
    // A file that may not be written (made read-only to keep it) stays so: renaming over it
    // would replace it all the same.
    if (there && ::access(target.c_str(), W_OK) != 0) cannot_write(file, errno);
    // In the target's own directory, because rename cannot move a file from one file system to
    // another.
    const std::filesystem::path temporary =
        target.parent_path() /
        ("." + target.filename().string() + ".new-" + std::to_string(::getpid()));
    ::unlink(temporary.c_str());  // left by a run of this process number that was killed
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          there ? (old.st_mode & 07777) : 0666);
    if (fd < 0) cannot_write(file, errno);
    int error = write_all(fd, bytes);
    // The umask may have cut the mode given to open: 0664 under umask 022 creates 0644, and this
    // brings back 0664.
    if (error == 0 && there && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
    // The bytes must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        cannot_write(file, error);
    }
}

void check_writable(const std::filesystem::path& file, std::string_view what_to_do) {
    const std::filesystem::path target = target_of(file);
    // A bare file name has an empty parent path, which stat would reject.
    const std::filesystem::path directory =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    struct stat status {};
    int error = 0;
    if (::stat(directory.c_str(), &status) != 0)
        error = errno;
    else if (!S_ISDIR(status.st_mode))
        error = ENOTDIR;
    else if (::access(directory.c_str(), W_OK) != 0)
        error = errno;
    else if (::stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        error = EISDIR;
    if (error != 0)
        throw pc::CourseDataError("cannot write " + pc::shown_path(file) + ": " +
                                  std::strerror(error) + "; " + std::string(what_to_do));
}

}  // namespace driver
