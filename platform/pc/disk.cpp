/*
 * Turns DOS file names into host files inside the course's directories and reads them. Disk::find
 * picks the base directory from the drive letter, then walks the name one component at a time,
 * checking each symbolic link against all course directories; resolve turns a missing file into an
 * error, and read_all opens the result afresh without following links. Resolved directories are
 * cached, and changing the default directory or a drive empties that cache. RecordFile and
 * FileTable work on bytes already in memory and never touch the disk.
 */
#include "platform/pc/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/pc/cp437.h"
#include "platform/pc/errors.h"
#include "platform/pc/shown_text.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast is needed because tolower is undefined for negative values, which characters above
    // 0x7F have where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits a DOS path (backslashes or slashes) into its non-empty components.
std::vector<std::string> components(std::string_view path) {
    // Empty components vanish, so "\UNIT1\\HELP.DAT" gives UNIT1 and HELP.DAT, and a leading slash
    // does not make a name absolute.
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(std::move(part));
            // A moved-from string has an unspecified value, so it is emptied before the next
            // component is gathered.
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

// Looks at the entry itself, so a symbolic link whose target is missing still counts as present
// and find can judge where it leads.
bool present(const fs::path& entry) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(entry, ec));
}

// The entry of `dir` whose name equals `name` (code page 437) without regard to letter case,
// either byte for byte or as the UTF-8 text of its characters. The entry itself is returned,
// a symbolic link unfollowed.
std::optional<fs::path> match_entry(const fs::path& dir, const std::string& name) {
    const std::string utf8 = cp437_to_utf8(name);
    // The exact spelling is tried first: it saves a directory scan and settles which file is meant
    // when "a.dat" and "A.DAT" both exist.
    for (const std::string* wanted : {&name, &utf8})
        if (present(dir / *wanted)) return dir / *wanted;
    const std::string wanted = lower(name), wanted_utf8 = lower(utf8);
    std::error_code ec;
    // The iteration order is unspecified, so among several names that differ only in case the
    // first one met wins. A directory that cannot be opened gives no entries, hence no match.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string host = lower(entry.path().filename().string());
        if (host == wanted || host == wanted_utf8) return entry.path();
    }
    return std::nullopt;
}

// Whether `path` is `dir` or lies beneath it (both without links, ".." or ".").
bool beneath(const fs::path& path, const fs::path& dir) {
    // Compares whole components rather than characters, so /course2 is not taken to lie beneath
    // /course.
    auto p = path.begin();
    for (auto d = dir.begin(); d != dir.end(); ++d, ++p)
        if (p == path.end() || *p != *d) return false;
    return true;
}

bool inside(const fs::path& path, const std::vector<fs::path>& dirs) {
    return std::any_of(dirs.begin(), dirs.end(),
                       [&](const fs::path& dir) { return beneath(path, dir); });
}

// A file descriptor closed when it goes out of scope.
struct Descriptor {
    // Owns the descriptor; a negative value means there is nothing to close. Copying is ruled out,
    // as two owners would close the same number twice.
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens `file` for reading from `dir` one component at a time, following no symbolic link;
// -1 with errno set when that fails.
int open_beneath(const fs::path& dir, const fs::path& file) {
    // For /course/unit1/a.dat in /course the steps are unit1 and a.dat. A first step of ".." means
    // that the file lies outside `dir`.
    const fs::path relative = file.lexically_relative(dir);
    const std::vector<fs::path> steps(relative.begin(), relative.end());
    if (steps.empty() || steps.front() == "..") {
        errno = ENOENT;
        return -1;
    }
    // O_PATH gives a handle that serves only as a starting point for openat, so no read permission
    // on the directory is needed.
    int at = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Walks every step but the last, holding one directory open at a time. A failed step leaves
    // `at` negative, which ends the loop.
    for (std::size_t i = 0; at >= 0 && i + 1 < steps.size(); ++i) {
        const int next =
            ::openat(at, steps[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may change errno, so the result of openat is kept across it for the caller's
        // message.
        const int error = errno;
        ::close(at);
        errno = error;
        at = next;
    }
    if (at < 0) return -1;
    // Non-blocking, so that something other than a file put there meanwhile cannot hold the run.
    const int fd =
        ::openat(at, steps.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    ::close(at);
    errno = error;
    return fd;
}

}  // namespace

void Disk::map_drive(char letter, std::filesystem::path dir) {
    // Letters are stored in upper case, as base_for looks them up; mapping a letter again replaces
    // its directory.
    drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = std::move(dir);
    resolved_.clear();
}

std::optional<std::filesystem::path> Disk::resolved(const std::filesystem::path& dir) const {
    if (const auto it = resolved_.find(dir); it != resolved_.end()) return it->second;
    std::error_code ec;
    fs::path real = fs::canonical(dir, ec);
    if (ec) return std::nullopt;  // looked for again next time: it may yet be made
    return resolved_.emplace(dir, std::move(real)).first->second;
}

// Strips the drive prefix from the caller's view: "B:\UNIT1\HELP.DAT" returns drive B's directory
// and leaves "\UNIT1\HELP.DAT". A name without a letter and colon in front stays as it is.
std::filesystem::path Disk::base_for(std::string_view& name) const {
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        auto it = drives_.find(letter);
        if (it == drives_.end())
            throw CourseDataError("the file name " + quoted_text(name) + " uses drive " + letter +
                                  ":, which the course script does not map; add " + letter +
                                  " to `drives` in the [course] table");
        name.remove_prefix(2);
        return it->second;
    }
    return default_dir_;
}

// Directories that cannot be resolved are left out, so a link into one of them counts as leading
// outside.
std::vector<std::filesystem::path> Disk::roots() const {
    std::vector<fs::path> dirs;
    if (auto dir = resolved(default_dir_)) dirs.push_back(std::move(*dir));
    for (const auto& [letter, path] : drives_)
        if (auto dir = resolved(path)) dirs.push_back(std::move(*dir));
    return dirs;
}

std::optional<std::filesystem::path> Disk::find(std::string_view dos_name) const {
    // Kept for the messages, since base_for shortens dos_name.
    const std::string original(dos_name);
    if (original.find('\0') != std::string::npos)
        throw CourseDataError("the file name " + quoted_text(original) +
                              " holds a NUL character (code 0), which no file name may hold; "
                              "remove it from the course data that gives the name");
    const fs::path dir = base_for(dos_name);
    const auto parts = components(dos_name);
    if (parts.empty()) return std::nullopt;
    // All the course's directories, not just the one this name starts in, so a link on one drive
    // may lead to another drive's directory.
    const std::vector<fs::path> course_dirs = roots();
    std::error_code ec;
    const auto base = resolved(dir);
    if (!base) return std::nullopt;
    fs::path current = *base;
    for (const auto& part : parts) {
        // Refused even where the path would stay inside, as in "UNIT1\..\A.DAT" with an existing
        // UNIT1.
        if (part == ".." || part == ".")
            throw CourseDataError("the file name " + quoted_text(original) +
                                  " leaves the course directories; course files must lie inside "
                                  "them");
        const auto next = match_entry(current, part);
        if (!next) return std::nullopt;
        if (!fs::is_symlink(fs::symlink_status(*next, ec))) {
            current = *next;
            continue;
        }
        // A symbolic link is followed only to a place inside the course's directories.
        fs::path target = fs::canonical(*next, ec);
        const bool dangling = static_cast<bool>(ec);
        // canonical fails on a missing target, so the place is worked out from the link's text,
        // relative to the directory that holds the link. This way a broken link to the outside is
        // still refused, while one to the inside is merely a file not found.
        if (dangling) target = (current / fs::read_symlink(*next, ec)).lexically_normal();
        if (!inside(target, course_dirs))
            throw CourseDataError(
                "the file name " + quoted_text(original) + " leads through the symbolic link " +
                shown_path(*next) + " to " + shown_path(target) +
                ", outside the course's directories; course files must lie inside the data "
                "directory or a drive's directory: copy the file there instead of linking to it");
        if (dangling) return std::nullopt;
        // The target has no links left in it, so the next component is matched from its real
        // place.
        current = std::move(target);
    }
    // A name that ends at a directory or a device counts as not found.
    if (!fs::is_regular_file(current, ec)) return std::nullopt;
    return current;
}

std::filesystem::path Disk::resolve(std::string_view dos_name) const {
    if (auto found = find(dos_name)) return *found;
    // find worked on its own copy of the view, so base_for is asked again for the directory to
    // name. It cannot throw here, as find has already accepted the drive.
    std::string_view rest = dos_name;
    const std::filesystem::path dir = base_for(rest);
    throw CourseDataError("course file " + quoted_text(dos_name) + " not found (looked in " +
                          shown_path(dir) +
                          ", letter case ignored); check the course's data directory and its "
                          "drives");
}

std::vector<std::uint8_t> Disk::read_all(std::string_view dos_name) const {
    const fs::path file = resolve(dos_name);
    // The course directory that holds the file: the longest one, for nested directories.
    fs::path holder;
    // find returns only paths beneath one of these directories, so a holder turns up. With /course
    // and /course/b, the file /course/b/x.dat is opened from /course/b.
    for (const auto& dir : roots())
        if (beneath(file, dir) && dir.native().size() > holder.native().size()) holder = dir;
    const Descriptor in(open_beneath(holder, file));
    // Takes the error as an argument so that errno is read before building the message can change
    // it.
    const auto fail = [&](int error) {
        return CourseDataError("cannot read course file " + shown_path(file) + ": " +
                               std::strerror(error) + "; check its permissions");
    };
    if (in.fd < 0) throw fail(errno);
    struct stat info {};
    if (::fstat(in.fd, &info) != 0) throw fail(errno);
    // Checks what was actually opened, as the entry may have been replaced since find looked at
    // it.
    if (!S_ISREG(info.st_mode)) throw fail(EINVAL);
    std::vector<std::uint8_t> bytes;
    // The size is only a hint for the allocation; the loop reads up to the end of the file, even
    // if its length has changed.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
        // A signal interrupted the read before it delivered anything, so it is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw fail(errno);
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

std::string RecordFile::record(int n) const {
    if (n < 1 || n > record_count()) {
        std::string why =
            n < 1 ? "there is no record " + std::to_string(n) + " (records count from 1)"
                  : "record " + std::to_string(n) + " is past the end of the file, which has " +
                        std::to_string(record_count()) + " records of 40 bytes";
        // A file of 100 bytes has 2 records, and the message mentions the 20 bytes left over.
        if (bytes_.size() % record_length != 0)
            why += " (its last " + std::to_string(bytes_.size() % record_length) +
                   " bytes are not a whole record)";
        throw CourseDataError("course text file " + shown(name_) + ": " + why +
                              "; check the record range of this step in the course script");
    }
    // Record 3 starts at byte (3 - 1) * 40 = 80 and runs up to byte 119. The range check above
    // keeps both ends within the bytes.
    const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(n - 1) * record_length;
    return std::string(first, first + record_length);
}

void FileTable::open(int number, RecordFile file) {
    // emplace leaves an existing entry alone, so the old file has to go first. References that get
    // returned for this number end here.
    files_.erase(number);
    files_.emplace(number, std::move(file));
}

// The reference stays valid until this number is closed or opened again; opening other numbers
// does not disturb it.
const RecordFile& FileTable::get(int number) const {
    auto it = files_.find(number);
    if (it == files_.end())
        throw CourseDataError("no course text file is open as file " + std::to_string(number) +
                              "; set `text` in the [course] table of the course script");
    return it->second;
}

}  // namespace pc
