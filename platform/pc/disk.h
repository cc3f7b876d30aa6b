// The course disk: files found by DOS-style names inside the course's directories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// Resolves names such as "B:\UNIT1\HELP.DAT", "A:CHAR64.FNT" or "un1a.dat" to host files.
// Names are code page 437 text. A drive letter selects a directory given by the course script
// (a name without one uses the default directory); backslashes separate directories; every
// component is matched without regard to letter case, as the host name or as its code page
// 437 characters in UTF-8. The course's directories are the default directory and the drives'
// directories, wherever they lie; a name is resolved beneath them: a name that would leave
// them ("..", an unknown drive, a symbolic link to a place outside all of them) is refused, as
// is a name holding a NUL. A symbolic link to a place inside them is followed.
class Disk {
  public:
    void set_default_directory(std::filesystem::path dir) {
        default_dir_ = std::move(dir);
        resolved_.clear();
    }
    void map_drive(char letter, std::filesystem::path dir);
    const std::filesystem::path& default_directory() const { return default_dir_; }

    // The host path of an existing file (with no symbolic link left in it), or nullopt; throws
    // CourseDataError for a name that is refused.
    std::optional<std::filesystem::path> find(std::string_view dos_name) const;
    // As find, but a missing file is a CourseDataError naming it and where it was looked for.
    std::filesystem::path resolve(std::string_view dos_name) const;
    // The whole content of a file. The file is opened one directory at a time from the course
    // directory that holds it, following no symbolic link, so a link put in place after the
    // name was resolved cannot lead outside.
    std::vector<std::uint8_t> read_all(std::string_view dos_name) const;

  private:
    std::filesystem::path base_for(std::string_view& name) const;
    // The course's directories as the host resolves them (links of their own followed).
    std::vector<std::filesystem::path> roots() const;
    // `dir` (the default directory or a drive's) resolved, or nullopt when it does not exist.
    // A directory once resolved is kept for the rest of the run: the course's directories
    // are where they were when the run first looked, and every read still goes beneath them
    // one directory at a time, following no link.
    std::optional<std::filesystem::path> resolved(const std::filesystem::path& dir) const;

    std::filesystem::path default_dir_ = ".";
    std::map<char, std::filesystem::path> drives_;
    // A Disk belongs to one machine and is used on its thread only.
    mutable std::map<std::filesystem::path, std::filesystem::path> resolved_;
};

// A file of 40-byte records numbered from 1, read whole when opened.
class RecordFile {
  public:
    static constexpr int record_length = 40;

    RecordFile(std::string name, std::vector<std::uint8_t> bytes)
        : name_(std::move(name)), bytes_(std::move(bytes)) {}

    const std::string& name() const { return name_; }
    int record_count() const { return static_cast<int>(bytes_.size() / record_length); }
    // Record n as 40 characters. A record number below 1 or past the end of the file (a last
    // record shorter than 40 bytes counts as missing) is a CourseDataError naming both.
    std::string record(int n) const;

  private:
    std::string name_;
    std::vector<std::uint8_t> bytes_;
};

// The numbered files that programs open; they stay open from one program to the next.
class FileTable {
  public:
    void open(int number, RecordFile file);
    void close(int number) { files_.erase(number); }
    bool is_open(int number) const { return files_.count(number) != 0; }
    // Throws CourseDataError when no file is open on that number.
    const RecordFile& get(int number) const;

  private:
    std::map<int, RecordFile> files_;
};

}  // namespace pc
