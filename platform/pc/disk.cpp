#include "platform/pc/disk.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/pc/errors.h"

namespace pc {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits a DOS path (backslashes or slashes) into its non-empty components.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

// The entry of `dir` whose name equals `name` without regard to letter case.
std::optional<std::filesystem::path> match_entry(const std::filesystem::path& dir,
                                                 const std::string& name) {
    std::error_code ec;
    std::filesystem::path exact = dir / name;
    if (std::filesystem::exists(exact, ec)) return exact;
    const std::string wanted = lower(name);
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (lower(entry.path().filename().string()) == wanted) return entry.path();
    }
    return std::nullopt;
}

}  // namespace

void Disk::map_drive(char letter, std::filesystem::path dir) {
    drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = std::move(dir);
}

std::filesystem::path Disk::base_for(std::string_view& name) const {
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        auto it = drives_.find(letter);
        if (it == drives_.end())
            throw CourseDataError("the file name \"" + std::string(name) + "\" uses drive " +
                                  letter + ":, which the course script does not map; add " +
                                  letter + " to `drives` in the [course] table");
        name.remove_prefix(2);
        return it->second;
    }
    return default_dir_;
}

std::optional<std::filesystem::path> Disk::find(std::string_view dos_name) const {
    const std::string original(dos_name);
    std::filesystem::path dir = base_for(dos_name);
    const auto parts = components(dos_name);
    if (parts.empty()) return std::nullopt;
    std::filesystem::path current = dir;
    for (const auto& part : parts) {
        if (part == ".." || part == ".")
            throw CourseDataError(
                "the file name \"" + original +
                "\" leaves the course directories; course files must lie inside them");
        auto next = match_entry(current, part);
        if (!next) return std::nullopt;
        current = *next;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(current, ec)) return std::nullopt;
    return current;
}

std::filesystem::path Disk::resolve(std::string_view dos_name) const {
    if (auto found = find(dos_name)) return *found;
    std::string_view rest = dos_name;
    const std::filesystem::path dir = base_for(rest);
    throw CourseDataError(
        "course file \"" + std::string(dos_name) + "\" not found (looked in " + dir.string() +
        ", letter case ignored); check the course's data directory and its drives");
}

std::vector<std::uint8_t> Disk::read_all(std::string_view dos_name) const {
    const auto path = resolve(dos_name);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CourseDataError("cannot read course file " + path.string() +
                              "; check its permissions");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

std::string RecordFile::record(int n) const {
    if (n < 1 || n > record_count()) {
        std::string why =
            n < 1 ? "there is no record " + std::to_string(n) + " (records count from 1)"
                  : "record " + std::to_string(n) + " is past the end of the file, which has " +
                        std::to_string(record_count()) + " records of 40 bytes";
        if (bytes_.size() % record_length != 0)
            why += " (its last " + std::to_string(bytes_.size() % record_length) +
                   " bytes are not a whole record)";
        throw CourseDataError("course text file " + name_ + ": " + why +
                              "; check the record range of this step in the course script");
    }
    const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(n - 1) * record_length;
    return std::string(first, first + record_length);
}

void FileTable::open(int number, RecordFile file) {
    files_.erase(number);
    files_.emplace(number, std::move(file));
}

const RecordFile& FileTable::get(int number) const {
    auto it = files_.find(number);
    if (it == files_.end())
        throw CourseDataError("no course text file is open as file " + std::to_string(number) +
                              "; set `text` in the [course] table of the course script");
    return it->second;
}

}  // namespace pc
