#include "driver/progress.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string_view>

#include "driver/base64.h"
#include "driver/toml_text.h"
#include "platform/pc/cp437.h"
#include "platform/pc/display_image.h"
#include "platform/pc/errors.h"

namespace driver {
namespace {

// Format 3 holds the screen in parts of kScreenPart bytes, each packed on its own, so that a
// save packs again only the parts that changed; format 2 (still read) held it packed whole;
// format 1 (still read) had the picture store as plain base64 and no screen. Formats 2 and 3
// pack the picture store alike.
constexpr int kFormat = 3;
constexpr int kSecondFormat = 2;
constexpr int kFirstFormat = 1;
constexpr std::size_t kScreenPart = 1024;
// A progress file is written in whole blocks of this size (see Kept::text_of).
constexpr std::size_t kFileBlock = 4096;

// The most bytes a packed value may unpack to (a picture store or a screen is far smaller),
// so that a damaged length cannot ask for all the memory there is.
constexpr std::uint32_t kMostUnpackedBytes = 16u << 20;

// A TOML basic string that keeps every byte: printable ASCII as itself, every other byte as
// the \u escape of the character it shows (byte 0 as \u0000).
void append_quoted(std::string& out, const std::string& cp437) {
    out += '"';
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        const char c = cp437[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') continue;
        out.append(cp437, plain_from, i - plain_from);
        char escape[12];
        std::snprintf(escape, sizeof escape, "\\u%04X",
                      byte == 0 ? 0u : static_cast<unsigned>(pc::cp437_to_unicode(byte)));
        out += escape;
        plain_from = i + 1;
    }
    out.append(cp437, plain_from, std::string::npos);
    out += '"';
}

// Bytes packed for a progress file: their length (4 bytes, least significant first) and the
// zlib stream of their blocks (below), as base64; nothing for no bytes.
// One zlib stream for every packing of the process: making a new one each time costs more
// than packing a screen (its tables are allocated and cleared).
class Deflater {
  public:
    Deflater() { ready_ = deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, 15, 6, Z_RLE) == Z_OK; }
    ~Deflater() {
        if (ready_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends the zlib stream of BYTES to OUT; false when zlib cannot (out of memory).
    bool deflate_into(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& out) {
        if (!ready_ || deflateReset(&stream_) != Z_OK) return false;
        const std::size_t at = out.size();
        out.resize(at + deflateBound(&stream_, static_cast<uLong>(bytes.size())));
        stream_.next_in = const_cast<Bytef*>(bytes.data());
        stream_.avail_in = static_cast<uInt>(bytes.size());
        stream_.next_out = out.data() + at;
        stream_.avail_out = static_cast<uInt>(out.size() - at);
        if (::deflate(&stream_, Z_FINISH) != Z_STREAM_END) return false;
        out.resize(out.size() - stream_.avail_out);
        return true;
    }

  private:
    z_stream stream_{};
    bool ready_ = false;
};

// Before zlib sees them, the bytes go in blocks of 256: a block of one byte repeated as a 0
// and that byte, any other as a 1 and the block. A screen is mostly such blocks (blank pages,
// empty rows), and finding them costs far less than letting zlib go through them.
constexpr std::size_t kBlock = 256;

std::vector<std::uint8_t> blocks_of(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() / 8 + 64);
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, bytes.size() - at);
        const std::uint8_t* block = bytes.data() + at;
        if (std::memcmp(block, block + 1, n - 1) == 0) {
            out.push_back(0);
            out.push_back(block[0]);
        } else {
            out.push_back(1);
            out.insert(out.end(), block, block + n);
        }
    }
    return out;
}

// The bytes back from their blocks; false when the blocks do not make LENGTH bytes.
bool from_blocks(const std::vector<std::uint8_t>& blocks, std::size_t length,
                 std::vector<std::uint8_t>& out) {
    out.clear();
    out.reserve(length);
    for (std::size_t at = 0; at < blocks.size();) {
        const std::size_t n = std::min(kBlock, length - out.size());
        if (n == 0 || at + 1 >= blocks.size()) return false;
        if (blocks[at] == 0) {
            out.insert(out.end(), n, blocks[at + 1]);
            at += 2;
        } else if (blocks[at] == 1 && at + 1 + n <= blocks.size()) {
            out.insert(out.end(), blocks.begin() + static_cast<std::ptrdiff_t>(at + 1),
                       blocks.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
            at += 1 + n;
        } else {
            return false;
        }
    }
    return out.size() == length;
}

std::string pack(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return "";
    static thread_local Deflater deflater;
    std::vector<std::uint8_t> out(4);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(length >> (8 * i));
    if (!deflater.deflate_into(blocks_of(bytes), out))
        throw pc::CourseDataError("cannot pack the learner's progress (out of memory)");
    return base64_encode(out);
}

std::vector<std::uint8_t> unpack(const std::string& text, const std::string& what) {
    if (text.empty()) return {};
    const std::vector<std::uint8_t> data = base64_decode(text, what);
    std::uint32_t length = 0;
    if (data.size() > 4)
        for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    if (length == 0 || length > kMostUnpackedBytes)
        throw pc::CourseDataError(what + " does not hold packed bytes");
    // The blocks of LENGTH bytes take at most one byte more for every block.
    const std::size_t most = length + (length + kBlock - 1) / kBlock;
    std::vector<std::uint8_t> blocks(most);
    uLongf got = static_cast<uLongf>(most);
    std::vector<std::uint8_t> out;
    if (uncompress(blocks.data(), &got, data.data() + 4, static_cast<uLong>(data.size() - 4)) !=
            Z_OK ||
        (blocks.resize(got), !from_blocks(blocks, length, out)))
        throw pc::CourseDataError(what + " does not unpack (its packed bytes are damaged)");
    return out;
}

// One part of a screen (up to kScreenPart bytes) packed on its own, as base64 of a kind
// byte, the CRC-32 of the kind byte and all that follows the CRC (4 bytes, least significant
// first; so that a damaged part is found, not shown) and what follows: for kind 0, the byte a part
// of one repeated byte is made of; for kind 1, the part in runs (below); for kind 2, the part
// itself, when runs do not make it shorter. A screen is mostly runs of one byte (blank rows, the
// background between lines), and finding runs is several times faster than zlib on parts
// this small (zlib builds its code tables for each).
enum : std::uint8_t { kPartRepeated = 0, kPartRuns = 1, kPartStored = 2 };
constexpr std::size_t kPartHead = 5;

// The CRC-32 of a packed part of SIZE bytes: of its kind byte and the bytes after its CRC.
std::uint32_t crc_of(const std::uint8_t* part, std::size_t size) {
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), part, 1);
    return static_cast<std::uint32_t>(
        crc32(crc, part + kPartHead, static_cast<uInt>(size - kPartHead)));
}

// Runs: a count byte below 128 and that many bytes plus one, as they are; or a count byte
// from 128 and one byte, repeated the count less 125 times (3 to 130).
constexpr std::size_t kShortestRun = 3, kLongestRun = 130, kLongestPlain = 128;
// The most bytes a packed part takes: its head, and its bytes with a count byte for every 128
// of them and one more (a run always takes fewer bytes than it stands for).
constexpr std::size_t kMostPackedPart = kPartHead + kScreenPart + kScreenPart / kLongestPlain + 2;

// Writes the runs of SIZE bytes from OUT on and returns where they end.
std::uint8_t* put_runs(const std::uint8_t* bytes, std::size_t size, std::uint8_t* out) {
    std::size_t plain = 0;  // where the bytes not yet written start
    auto write_plain = [&](std::size_t end) {
        while (plain < end) {
            const std::size_t n = std::min(kLongestPlain, end - plain);
            *out++ = static_cast<std::uint8_t>(n - 1);
            std::memcpy(out, bytes + plain, n);
            out += n;
            plain += n;
        }
    };
    for (std::size_t i = 0; i + kShortestRun <= size;) {
        // The next run starts at the first place from I where three bytes are the same.
        std::size_t start = i;
        if (std::endian::native == std::endian::little && i + 10 <= size) {
            // Eight places at a time: a byte of D is 0 where a run of three starts, and the
            // lowest 0x80 bit of ZERO marks the first such byte (the higher ones may be false).
            std::uint64_t x, y, z;
            std::memcpy(&x, bytes + i, 8);
            std::memcpy(&y, bytes + i + 1, 8);
            std::memcpy(&z, bytes + i + 2, 8);
            const std::uint64_t d = (x ^ y) | (y ^ z);
            const std::uint64_t zero = (d - 0x0101010101010101ull) & ~d & 0x8080808080808080ull;
            if (zero == 0) {
                i += 8;
                continue;
            }
            start = i + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
        } else if (bytes[i] != bytes[i + 1] || bytes[i + 1] != bytes[i + 2]) {
            ++i;
            continue;
        }
        std::size_t run = kShortestRun;
        const std::size_t most = std::min(kLongestRun, size - start);
        // Eight bytes at a time while they all repeat the run's byte.
        const std::uint64_t repeated = 0x0101010101010101ull * bytes[start];
        for (std::uint64_t word; run + 8 <= most; run += 8) {
            std::memcpy(&word, bytes + start + run, 8);
            if (word != repeated) break;
        }
        while (run < most && bytes[start + run] == bytes[start]) ++run;
        write_plain(start);
        *out++ = static_cast<std::uint8_t>(run - kShortestRun + 128);
        *out++ = bytes[start];
        i = start + run;
        plain = i;
    }
    write_plain(size);
    return out;
}

// Packs one part of SIZE bytes (at most kScreenPart) into PACKED, which holds kMostPackedPart
// bytes, and returns the packed length.
std::size_t pack_screen_part(const std::uint8_t* bytes, std::size_t size, std::uint8_t* packed) {
    std::size_t length = kPartHead;
    if (size > 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0) {
        packed[0] = kPartRepeated;
        packed[length++] = bytes[0];
    } else {
        packed[0] = kPartRuns;
        length = static_cast<std::size_t>(put_runs(bytes, size, packed + kPartHead) - packed);
        if (length > kPartHead + size) {
            packed[0] = kPartStored;
            std::memcpy(packed + kPartHead, bytes, size);
            length = kPartHead + size;
        }
    }
    const std::uint32_t crc = crc_of(packed, length);
    for (int i = 0; i < 4; ++i) packed[1 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return length;
}

// Appends part NUMBER of a screen, SIZE bytes, packed as TEXT, to OUT; a part that does not
// give its bytes (not base64, an unknown kind, runs that are cut short or give another
// length, bytes that do not have the part's CRC) is a pc::CourseDataError naming the part.
void unpack_screen_part(const std::string& text, std::size_t size, std::size_t number,
                        std::vector<std::uint8_t>& out) {
    const std::string what = "`screen` part " + std::to_string(number + 1);
    const std::vector<std::uint8_t> data = base64_decode(text, what);
    if (data.size() <= kPartHead || data[0] > kPartStored)
        throw pc::CourseDataError(what + " does not hold packed bytes");
    std::uint32_t crc = 0;
    for (int i = 0; i < 4; ++i) crc |= static_cast<std::uint32_t>(data[1 + i]) << (8 * i);
    if (crc_of(data.data(), data.size()) != crc)
        throw pc::CourseDataError(what + " does not unpack (its packed bytes are damaged)");
    const std::size_t end = out.size() + size;
    bool whole = false;
    if (data[0] == kPartRepeated) {
        out.insert(out.end(), size, data[kPartHead]);
        whole = data.size() == kPartHead + 1;
    } else if (data[0] == kPartStored) {
        whole = data.size() == kPartHead + size;
        if (whole) out.insert(out.end(), data.begin() + kPartHead, data.end());
    } else {
        std::size_t at = kPartHead;
        while (at < data.size() && out.size() < end) {
            const std::size_t count = data[at];
            if (count < 128) {
                const std::size_t n = count + 1;
                if (at + 1 + n > data.size() || out.size() + n > end) break;
                out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at + 1),
                           data.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
                at += 1 + n;
            } else {
                const std::size_t n = count - 128 + kShortestRun;
                if (at + 2 > data.size() || out.size() + n > end) break;
                out.insert(out.end(), n, data[at + 1]);
                at += 2;
            }
        }
        whole = at == data.size() && out.size() == end;
    }
    if (!whole) throw pc::CourseDataError(what + " does not unpack (its packed bytes are damaged)");
}

std::string from_toml_string(const std::string& utf8, const std::string& what) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (utf8[i] == '\0') {
            out += '\0';
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead >= 0x20 && lead < 0x7F) {  // printable ASCII: the same byte in code page 437
            out += utf8[i++];
            continue;
        }
        std::size_t length = 1;
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        auto bytes = pc::utf8_to_cp437(utf8.substr(i, length));
        if (!bytes || bytes->size() != 1)
            throw pc::CourseDataError(what + " holds a character outside code page 437");
        out += *bytes;
        i += length;
    }
    return out;
}

// A number as TOML keeps it: as a float, with every digit a single-precision number has.
void append_number(std::string& out, const frame::Number& value) {
    char text[48];
    int length = std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    out.append(text, static_cast<std::size_t>(length));
    if (std::string_view(text).find_first_of(".en") == std::string_view::npos)
        out += ".0";  // keep it a float in TOML
}

// Reads the values of one table; what it throws says only what is wrong with the value (the
// caller names the file once).
struct Reader {
    const toml::table& table;
    int format = kFormat;
    const toml::node& get(const char* name) const {
        const toml::node* node = table.get(name);
        if (node == nullptr) throw pc::CourseDataError(std::string("there is no `") + name + "`");
        return *node;
    }
    std::string string_of(const char* name) const {
        auto value = get(name).value_exact<std::string>();
        if (!value)
            throw pc::CourseDataError("`" + std::string(name) + "` is " + shown(get(name)) +
                                      "; it must be a string");
        return *value;
    }
    void number(const char* name, frame::Number& value) const {
        auto v = get(name).value<double>();
        if (!v)
            throw pc::CourseDataError("`" + std::string(name) + "` is " + shown(get(name)) +
                                      "; it must be a number");
        value = static_cast<frame::Number>(*v);
    }
    void text(const char* name, frame::Text& value) const {
        value = from_toml_string(string_of(name), "`" + std::string(name) + "`");
    }
    void list(const char* name, frame::List& value) const {
        const toml::array* array = get(name).as_array();
        if (array == nullptr || array->size() != value.size())
            throw pc::CourseDataError("`" + std::string(name) + "` is not a list of " +
                                      std::to_string(value.size()) + " strings");
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto item = (*array)[i].value_exact<std::string>();
            if (!item)
                throw pc::CourseDataError("`" + std::string(name) +
                                          "` holds a value that is not a string");
            value[i] = from_toml_string(*item, "`" + std::string(name) + "`");
        }
    }
    void picture(const char* name, frame::Picture& value) const {
        const std::string what = "`" + std::string(name) + "`";
        value = format == kFirstFormat ? base64_decode(string_of(name), what)
                                       : unpack(string_of(name), what);
    }
    // The step reached: a whole number from 0.
    std::size_t step() const {
        const toml::node& node = get("step");
        const auto value = node.value_exact<int64_t>();
        if (!value || *value < 0)
            throw pc::CourseDataError("`step` is " + shown(node) +
                                      "; it must be a whole number from 0");
        return static_cast<std::size_t>(*value);
    }
    // The screen of a file of this format: `screen_bytes`, its length, and `screen`, its
    // parts (see pack_screen_part).
    std::vector<std::uint8_t> screen() const {
        const toml::node& length_node = get("screen_bytes");
        const auto length = length_node.value_exact<int64_t>();
        if (!length || *length < 0 || *length > static_cast<int64_t>(kMostUnpackedBytes))
            throw pc::CourseDataError("`screen_bytes` is " + shown(length_node) +
                                      "; it must be a whole number from 0 to " +
                                      std::to_string(kMostUnpackedBytes));
        const auto size = static_cast<std::size_t>(*length);
        const std::size_t count = (size + kScreenPart - 1) / kScreenPart;
        const toml::array* parts = get("screen").as_array();
        if (parts == nullptr || parts->size() != count)
            throw pc::CourseDataError("`screen` is not a list of " + std::to_string(count) +
                                      " packed parts (for " + std::to_string(size) + " bytes)");
        std::vector<std::uint8_t> out;
        out.reserve(size);
        for (std::size_t i = 0; i < count; ++i) {
            const auto text = (*parts)[i].value_exact<std::string>();
            if (!text)
                throw pc::CourseDataError("`screen` part " + std::to_string(i + 1) +
                                          " is not a string");
            unpack_screen_part(*text, std::min(kScreenPart, size - i * kScreenPart), i, out);
        }
        return out;
    }
    bool flag(const char* name) const {
        const auto value = get(name).value_exact<bool>();
        if (!value)
            throw pc::CourseDataError("`" + std::string(name) + "` is " + shown(get(name)) +
                                      "; it must be true or false");
        return *value;
    }

    // A value as the file has it, for a message.
    static std::string shown(const toml::node& node) {
        std::ostringstream text;
        node.visit([&](const auto& value) { text << value; });
        std::string out = text.str();
        if (out.size() > 40) out = out.substr(0, 37) + "...";
        return out;
    }
};

std::string hash_hex(const std::string& text) {
    char out[17];
    std::snprintf(out, sizeof out, "%016zx", std::hash<std::string>{}(text));
    return std::string(out).substr(0, 8);
}

pc::CourseDataError not_a_file(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        return pc::CourseDataError("the progress file " + file.string() +
                                   " is a directory; give a file with --progress (such as " +
                                   (file / "progress.toml").string() + ")");
    return pc::CourseDataError("the progress file " + file.string() +
                               " is not a plain file (a device or a pipe); give a file with "
                               "--progress");
}

[[noreturn]] void unusable(const std::filesystem::path& file, const std::string& why) {
    throw pc::CourseDataError(
        "the progress file " + file.string() + " " + why +
        "; run the course with --fresh to start again (the old file is then kept as " +
        file.filename().string() + ".damaged-N), or give another file with --progress");
}

}  // namespace

std::string progress_course_id(const std::filesystem::path& course_script) {
    std::error_code ec;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(course_script, ec), ec)
        .string();
}

std::filesystem::path default_progress_file(const std::filesystem::path& course_script) {
    std::filesystem::path base;
    if (const char* state_home = std::getenv("XDG_STATE_HOME"); state_home && *state_home)
        base = state_home;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "state";
    else {
        std::error_code ec;
        base = std::filesystem::temp_directory_path(ec);
        if (ec) {
            const char* tmpdir = std::getenv("TMPDIR");
            throw pc::CourseDataError(
                "there is no place for the learner's progress: HOME and XDG_STATE_HOME are not "
                "set, and the temporary directory" +
                (tmpdir ? std::string(" (TMPDIR=") + tmpdir + ")" : std::string()) +
                " cannot be used (" + ec.message() +
                "); set HOME or XDG_STATE_HOME, or give the progress file with --progress FILE");
        }
    }
    std::string name =
        course_script.stem().string() + "-" + hash_hex(progress_course_id(course_script));
    return base / "course" / name / "progress.toml";
}

namespace {

[[noreturn]] void cannot_save(const std::filesystem::path& file, int error) {
    throw pc::CourseDataError("cannot save the learner's progress in " + file.string() + ": " +
                              std::strerror(error) +
                              "; make room on the disk or give another file with --progress "
                              "(the last save is kept)");
}

[[noreturn]] void cannot_put_in_place(const std::filesystem::path& file, const std::string& why) {
    throw pc::CourseDataError("cannot put the progress file " + file.string() + " in place: " +
                              why + "; give another file with --progress (the last save is kept)");
}

// NAME relative to the directory AT (a descriptor, or AT_FDCWD with a whole path).
bool is_plain_file(int at, const std::string& name) {
    struct stat status {};
    return ::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

bool exists_at_all(int at, const std::string& name) {
    struct stat status {};
    return ::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// A file of the saver's, held open between saves: its descriptor and which file it is.
struct Held {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Writes TEXT into the file SPARE (in the directory AT) and flushes it to the disk. The spare
// an earlier save of this run left is written over, through the descriptor HELD for it while
// the name still names that very file; a spare that is not a plain file of its own (another
// name for it, a link) is replaced by a new one.
int write_spare(int at, const std::string& spare, const std::string& text, Held& held) {
    struct stat status {};
    const bool ours = held.fd >= 0 &&
                      ::fstatat(at, spare.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(status.st_mode) && status.st_nlink == 1 &&
                      status.st_dev == held.device && status.st_ino == held.inode;
    if (!ours) {
        held.close();
        held.fd = ::openat(at, spare.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (held.fd >= 0 &&
            (::fstat(held.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1))
            held.close();
        if (held.fd < 0) {
            ::unlinkat(at, spare.c_str(), 0);
            held.fd = ::openat(at, spare.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (held.fd < 0 || ::fstat(held.fd, &status) != 0) {
                const int error = errno;
                held.close();
                ::unlinkat(at, spare.c_str(), 0);
                return error;
            }
        }
        held.device = status.st_dev;
        held.inode = status.st_ino;
    }
    int error = 0;
    for (std::size_t done = 0; error == 0 && done < text.size();) {
        const ssize_t n =
            ::pwrite(held.fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    // Only a shorter save has an old end to cut off.
    if (error == 0 && status.st_size > static_cast<off_t>(text.size()) &&
        ::ftruncate(held.fd, static_cast<off_t>(text.size())) != 0)
        error = errno;
    if (error == 0 && ::fdatasync(held.fd) != 0) error = errno;
    if (error != 0) {
        held.close();
        ::unlinkat(at, spare.c_str(), 0);
    }
    return error;
}

}  // namespace

// What the saves of a run keep between them: the files held open, and the text of every
// value as the last save wrote it, with the value it was made from, so that a save makes the
// text only of what changed (most steps change a few values and a few parts of the screen).
struct ProgressSaver::Kept {
    // The progress file, its backup and the spare; an exchange of two names swaps them here.
    Held file, backup, spare;

    // Each part of the screen as last saved, and its packed text (empty: not made yet).
    struct Part {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    std::vector<Part> screen_parts;
    std::size_t screen_size = 0;
    bool screen_made = false;
    std::array<std::uint8_t, kMostPackedPart> packed{};  // a part being packed

    // The state's values in the order for_each_field gives them, each with its line.
    std::vector<std::string> lines;
    std::vector<frame::Number> numbers;
    std::vector<frame::Text> texts;
    std::vector<frame::List> lists;
    std::vector<frame::Picture> pictures;

    std::string out;  // the file's text

    ~Kept() {
        file.close();
        backup.close();
        spare.close();
    }

    // Packs again the parts of the screen that changed since the last save (every part
    // when its length changed: the parts no longer hold the same bytes).
    void make_screen_parts(const std::vector<std::uint8_t>& screen) {
        const std::size_t count = (screen.size() + kScreenPart - 1) / kScreenPart;
        if (!screen_made || screen.size() != screen_size) {
            screen_parts.resize(count);
            for (Part& part : screen_parts) part.text.clear();
            screen_size = screen.size();
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* at = screen.data() + i * kScreenPart;
            const std::size_t size = std::min(kScreenPart, screen.size() - i * kScreenPart);
            Part& part = screen_parts[i];
            if (!part.text.empty() && part.bytes.size() == size &&
                std::memcmp(part.bytes.data(), at, size) == 0)
                continue;
            part.bytes.assign(at, at + size);
            part.text.clear();
            append_base64(part.text, packed.data(), pack_screen_part(at, size, packed.data()));
        }
        screen_made = true;
    }

    // Visits the state's values (frame::for_each_field) and makes the line of each that
    // changed since the last save.
    struct Lines {
        Kept& kept;
        std::size_t line = 0, number_at = 0, text_at = 0, list_at = 0, picture_at = 0;

        // The value kept at AT in VALUES, and whether it equals VALUE (false the first time).
        template <class T>
        bool same(std::vector<T>& values, std::size_t& at, const T& value) {
            const std::size_t i = at++;
            if (i == values.size()) {
                values.push_back(value);
                kept.lines.emplace_back();
                return false;
            }
            if (equal(values[i], value)) return true;
            values[i] = value;
            return false;
        }
        // Numbers are the same when their bits are (0 and -0 are written differently).
        static bool equal(const frame::Number& a, const frame::Number& b) {
            return std::memcmp(&a, &b, sizeof a) == 0;
        }
        template <class T>
        static bool equal(const T& a, const T& b) {
            return a == b;
        }
        std::string& start(const char* name) {
            std::string& entry = kept.lines[line++];
            entry.assign(name).append(" = ");
            return entry;
        }
        void number(const char* name, const frame::Number& value) {
            if (same(kept.numbers, number_at, value)) return void(++line);
            std::string& entry = start(name);
            append_number(entry, value);
            entry += '\n';
        }
        void text(const char* name, const frame::Text& value) {
            if (same(kept.texts, text_at, value)) return void(++line);
            std::string& entry = start(name);
            append_quoted(entry, value);
            entry += '\n';
        }
        void list(const char* name, const frame::List& value) {
            if (same(kept.lists, list_at, value)) return void(++line);
            std::string& entry = start(name);
            entry += '[';
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (i) entry += ", ";
                append_quoted(entry, value[i]);
            }
            entry += "]\n";
        }
        void picture(const char* name, const frame::Picture& value) {
            if (same(kept.pictures, picture_at, value)) return void(++line);
            start(name).append(1, '"').append(pack(value)).append("\"\n");
        }
    };

    // Forgets every text made (after a save that could not make them all).
    void forget() {
        screen_made = false;
        lines.clear();
        numbers.clear();
        texts.clear();
        lists.clear();
        pictures.clear();
    }

    const std::string& text_of(const Progress& progress) {
        try {
            make_screen_parts(progress.screen);
            Lines visit{*this};
            frame::for_each_field(progress.state, visit);
        } catch (...) {
            forget();
            throw;
        }
        out.assign(
            "# Learner progress of a course: written by `course` after every step.\n[progress]\n"
            "format = ");
        out += std::to_string(kFormat);
        out += "\ncourse = ";
        append_quoted(out, progress.course);
        out += "\nstep = " + std::to_string(progress.step) + "\ntext = ";
        append_quoted(out, progress.open_text);
        out += progress.finished ? "\nfinished = true\n" : "\nfinished = false\n";
        out += "screen_bytes = ";
        out += std::to_string(progress.screen.size());
        out += "\nscreen = [";
        for (std::size_t i = 0; i < screen_parts.size(); ++i) {
            if (i) out += ", ";
            out += '"';
            out += screen_parts[i].text;
            out += '"';
        }
        out += "]\n";
        out += "\n[state]\n";
        for (const std::string& line : lines) out += line;
        // Blanks up to the end of the file's last block, so that the file keeps its length
        // from one save to the next: a file whose length changed must have its length
        // flushed to the disk as well as its bytes, which costs about half as much again.
        const std::size_t blocks = (out.size() + kFileBlock - 1) / kFileBlock;
        if (blocks * kFileBlock > out.size()) {
            out.append(blocks * kFileBlock - out.size() - 1, ' ');
            out += '\n';
        }
        return out;
    }
};

ProgressSaver::ProgressSaver(std::filesystem::path file)
    : file_(std::move(file)),
      spare_(file_.string() + ".new-" + std::to_string(::getpid())),
      kept_(std::make_unique<Kept>()) {}

ProgressSaver::~ProgressSaver() {
    if (directory_fd_ >= 0) {
        ::unlinkat(directory_fd_, std::filesystem::path(spare_).filename().c_str(), 0);
        ::close(directory_fd_);
    } else {
        ::unlink(spare_.c_str());
    }
}

void ProgressSaver::save(const Progress& progress) {
    const std::string& out = kept_->text_of(progress);

    const std::filesystem::path directory = file_.parent_path();
    if (!directory_made_ && !directory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(directory, ec);
        if (ec)
            throw pc::CourseDataError("cannot create the directory " + directory.string() +
                                      " for the progress file: " + ec.message() +
                                      "; give another file with --progress");
    }
    directory_made_ = true;
    // The directory is held open: it is flushed after the renames, and the names below are
    // taken relative to it, so that no call walks the whole path again (whole paths when it
    // cannot be opened).
    if (directory_fd_ < 0)
        directory_fd_ =
            ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool held = directory_fd_ >= 0;
    const int at = held ? directory_fd_ : AT_FDCWD;
    const std::string file = held ? file_.filename().string() : file_.string();
    const std::string backup = file + ".bak";
    const std::string spare = held ? std::filesystem::path(spare_).filename().string() : spare_;
    struct stat status {};
    const bool there = ::fstatat(at, file.c_str(), &status, 0) == 0;
    if (there && !S_ISREG(status.st_mode)) throw not_a_file(file_);
    const bool named = there || exists_at_all(at, file);  // a dangling link has the name too
    Kept& kept = *kept_;
    if (const int error = write_spare(at, spare, out, kept.spare); error != 0)
        cannot_save(file_, error);

    // The new save takes the file's name and the last save the backup's, each in one step
    // (an exchange of names), so that a crash at any moment leaves both whole; the spare
    // then holds the save that dropped out, whose storage the next save writes over.
    if (!named) {
        if (::renameat(at, spare.c_str(), at, file.c_str()) != 0) {
            const int error = errno;
            kept.spare.close();
            ::unlinkat(at, spare.c_str(), 0);
            cannot_put_in_place(file_, std::strerror(error));
        }
        std::swap(kept.file, kept.spare);
        kept.spare.close();
    } else if (::renameat2(at, spare.c_str(), at, file.c_str(), RENAME_EXCHANGE) == 0) {
        std::swap(kept.file, kept.spare);
        if (is_plain_file(at, backup)) {
            if (::renameat2(at, spare.c_str(), at, backup.c_str(), RENAME_EXCHANGE) == 0) {
                std::swap(kept.backup, kept.spare);
            } else {
                ::renameat(at, spare.c_str(), at, backup.c_str());
                std::swap(kept.backup, kept.spare);
                kept.spare.close();
            }
        } else if (!exists_at_all(at, backup)) {
            ::renameat(at, spare.c_str(), at, backup.c_str());
            std::swap(kept.backup, kept.spare);
            kept.spare.close();
        } else {
            kept.spare.close();
            ::unlinkat(at, spare.c_str(), 0);  // something else has the backup's name: left alone
        }
    } else {
        // A file system that cannot exchange names: the last save becomes the backup through a
        // second name (or a copy), and the new one is renamed over the file.
        kept.file.close();
        kept.backup.close();
        kept.spare.close();
        const std::filesystem::path backup_path = file_.string() + ".bak";
        std::error_code ec;
        std::filesystem::remove(backup_path, ec);
        std::filesystem::create_hard_link(file_, backup_path, ec);
        if (ec)
            std::filesystem::copy_file(file_, backup_path,
                                       std::filesystem::copy_options::overwrite_existing, ec);
        std::filesystem::rename(spare_, file_, ec);
        if (ec) {
            ::unlink(spare_.c_str());
            cannot_put_in_place(file_, ec.message());
        }
    }
    // So that a power cut cannot undo the renames (a file system that cannot flush a
    // directory is left as it is).
    if (held) ::fsync(directory_fd_);
}

void save_progress(const std::filesystem::path& file, const Progress& progress) {
    ProgressSaver(file).save(progress);
}

void remove_stale_temporaries(const std::filesystem::path& file) {
    const std::filesystem::path directory = file.parent_path().empty() ? "." : file.parent_path();
    const std::string prefix = file.filename().string() + ".new-";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long pid = std::stol(digits);
        if (pid <= 0) continue;
        // A process that still runs (or one of another user) may be saving right now.
        if (pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
            continue;
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
    }
}

bool is_not_a_file(const std::filesystem::path& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

std::optional<Progress> load_progress(const std::filesystem::path& file,
                                      const std::filesystem::path& course_script,
                                      const std::optional<CourseOutline>& outline) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    if (ec)
        throw pc::CourseDataError("cannot look at the progress file " + file.string() + ": " +
                                  ec.message() + "; give another file with --progress");
    if (!std::filesystem::is_regular_file(status)) throw not_a_file(file);
    toml::table root;
    try {
        root = parse_toml_file(file, "progress file");
    } catch (const pc::CourseDataError& error) {
        unusable(file, std::string("is damaged (") + error.what() + ")");
    }
    const toml::table* header = root["progress"].as_table();
    const toml::table* state = root["state"].as_table();
    if (header == nullptr || state == nullptr) unusable(file, "is not a progress file of `course`");
    const auto format =
        header->get("format") ? header->get("format")->value<int64_t>() : std::nullopt;
    if (format != kFormat && format != kSecondFormat && format != kFirstFormat)
        unusable(file, "was written by another version of `course`");
    Progress progress;
    try {
        const Reader head{*header, static_cast<int>(*format)};
        progress.course = from_toml_string(head.string_of("course"), "`course`");
        progress.step = head.step();
        progress.open_text = from_toml_string(head.string_of("text"), "`text`");
        progress.finished = head.flag("finished");
        const Reader fields{*state, static_cast<int>(*format)};
        frame::for_each_field(progress.state, fields);
        if (*format == kSecondFormat)
            progress.screen = unpack(head.string_of("screen"), "`screen`");
        if (*format == kFormat) progress.screen = head.screen();
        if (*format != kFirstFormat) {
            if (!progress.screen.empty()) pc::check_display(progress.screen);
        }
    } catch (const pc::CourseDataError& error) {
        unusable(file, std::string("is damaged (") + error.what() + ")");
    }
    if (progress.course != progress_course_id(course_script))
        unusable(file, "belongs to another course (" + progress.course + ")");
    if (outline) {
        // A course that is not finished goes on at one of its steps; a finished one has
        // reached the end.
        const std::size_t last = progress.finished ? outline->steps : outline->steps - 1;
        if (outline->steps == 0 || progress.step > last)
            unusable(file, "is damaged (`step` is " + std::to_string(progress.step) +
                               ", but this course's steps are 0 to " +
                               std::to_string(outline->steps == 0 ? 0 : last) + ")");
        if (!progress.finished && outline->has_text && !outline->has_text(progress.open_text))
            unusable(file, "is damaged (`text` names the course text file \"" +
                               pc::cp437_to_utf8(progress.open_text) +
                               "\", which is not on the course disk)");
    }
    return progress;
}

std::filesystem::path set_aside(const std::filesystem::path& file) {
    for (int n = 1;; ++n) {
        std::filesystem::path aside = file.string() + ".damaged-" + std::to_string(n);
        std::error_code ec;
        if (std::filesystem::exists(aside, ec)) continue;
        std::filesystem::rename(file, aside, ec);
        if (ec)
            throw pc::CourseDataError("cannot move the progress file " + file.string() +
                                      " aside as " + aside.filename().string() + ": " +
                                      ec.message() +
                                      "; move or remove it yourself, or give another file "
                                      "with --progress");
        return aside;
    }
}

}  // namespace driver
