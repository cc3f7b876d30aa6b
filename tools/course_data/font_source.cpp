/*
 * Converts a font between three forms: editable text, a map from character code to pixel image,
 * and the bytes of a memory-image file. The map is the middle form: parse_font_source and
 * read_font_file fill it, format_font_source and font_file write it out. A glyph's code is not
 * stored in the binary form; it follows from the position of its fixed-size record. Both readers
 * throw CourseDataError for a glyph too large for its record, and the writers rely on that limit.
 */
#include "tools/course_data/font_source.h"

#include <algorithm>
#include <sstream>

#include "platform/pc/cp437.h"
#include "platform/pc/errors.h"

namespace course_data {
namespace {

constexpr std::size_t kHeaderBytes = 7;
// Room for 117 whole 12-byte records (1404 bytes), one for each code from 32 to 148, with 2 bytes
// left over.
constexpr std::size_t kFontStoreBytes = 1406;

std::string at_line(const std::string& origin, int line) {
    return origin + ", line " + std::to_string(line) + ": ";
}

// Four bytes of size, then the rows at 2 bits a pixel, each row rounded up to whole bytes. A 4x8
// glyph takes 4 + 8 * 1 = 12 bytes; at 5 pixels wide each row needs 2 bytes, so 5x8 takes 20.
std::size_t block_bytes(int width, int height) {
    return 4 + static_cast<std::size_t>(height) * ((static_cast<std::size_t>(width) * 2 + 7) / 8);
}

std::string describe(int code) {
    if (code > 32 && code < 127) return "\"" + std::string(1, static_cast<char>(code)) + "\"";
    return "code " + std::to_string(code);
}

// The character code a "char X" or "code N" line names.
int glyph_code(const std::string& line, const std::string& where) {
    // Both keywords are five characters long with their blank, so substr(5) yields the argument in
    // either case. The caller has already checked that the line starts with one of them.
    if (line.rfind("char ", 0) == 0) {
        const auto bytes = pc::utf8_to_cp437(line.substr(5));
        if (!bytes || bytes->size() != 1)
            throw pc::CourseDataError(
                where +
                "\"char\" takes one character of code page 437 (use \"code N\" for the blank)");
        // The cast through unsigned char keeps codes above 127 positive where char is signed.
        return static_cast<unsigned char>((*bytes)[0]);
    }
    const std::string number = line.substr(5);
    // With digits only and at most three of them, std::stoi can neither throw nor overflow; the
    // range is left to the caller.
    if (number.empty() || number.size() > 3 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        throw pc::CourseDataError(where +
                                  "\"code\" takes a decimal character code, such as \"code 32\"");
    return std::stoi(number);
}

// Checks that a finished glyph fits its record.
void check_glyph(int code, const PixelImage& glyph, const std::string& where) {
    if (glyph.height == 0)
        throw pc::CourseDataError(where + "the glyph of " + describe(code) + " has no pixel rows");
    if (block_bytes(glyph.width, glyph.height) > kGlyphRecordBytes)
        throw pc::CourseDataError(
            where + "the glyph of " + describe(code) + " is " + std::to_string(glyph.width) + "x" +
            std::to_string(glyph.height) +
            " pixels, too large for its 12-byte record (4 bytes of size and 8 of pixels: "
            "at most 4 pixels wide for 8 rows, or 8 wide for 4 rows)");
}

}  // namespace

std::map<int, PixelImage> parse_font_source(const std::string& source, const std::string& origin) {
    std::map<int, PixelImage> glyphs;
    std::istringstream in(source);
    std::string line;
    int number = 0;
    // Points into the map. It stays valid while more glyphs are added, because std::map does not
    // move its elements.
    PixelImage* glyph = nullptr;
    int glyph_code_now = 0, glyph_line = 0;
    // Reports against the line that opened the glyph, since the fault shows only when the next
    // glyph or the end of the text is reached.
    auto finish = [&] {
        if (glyph) check_glyph(glyph_code_now, *glyph, at_line(origin, glyph_line));
    };
    while (std::getline(in, line)) {
        ++number;
        // std::getline leaves the carriage return of a CRLF line in place, and it would otherwise
        // count as a pixel.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        const std::string where = at_line(origin, number);
        if (line.rfind("char ", 0) == 0 || line.rfind("code ", 0) == 0) {
            // Has to come before glyph_code_now and glyph_line change, as it checks the glyph that
            // ends here.
            finish();
            const int code = glyph_code(line, where);
            if (code < kFirstGlyphCode || code > kLastGlyphCode)
                throw pc::CourseDataError(
                    where + "the font has glyphs for codes 32 to 148 only, not for code " +
                    std::to_string(code));
            if (glyphs.count(code))
                throw pc::CourseDataError(where + "the glyph of " + describe(code) +
                                          " is given twice");
            glyph = &glyphs[code];
            glyph_code_now = code;
            glyph_line = number;
            continue;
        }
        if (!glyph)
            throw pc::CourseDataError(where +
                                      "a glyph starts with a line \"char X\" or \"code N\"");
        // Height 0 marks a glyph without rows yet, so its first row sets the width that later rows
        // must match. Blank lines were skipped above, so the width is at least 1.
        if (glyph->height == 0) glyph->width = static_cast<int>(line.size());
        if (static_cast<int>(line.size()) != glyph->width)
            throw pc::CourseDataError(where + "the row has " + std::to_string(line.size()) +
                                      " pixels, the glyph's first row " +
                                      std::to_string(glyph->width));
        for (std::size_t x = 0; x < line.size(); ++x) {
            const char c = line[x];
            if (c == '.')
                glyph->pixels.push_back(0);
            else if (c == '#')
                glyph->pixels.push_back(3);
            else if (c >= '1' && c <= '3')
                glyph->pixels.push_back(static_cast<std::uint8_t>(c - '0'));
            else
                throw pc::CourseDataError(where + "column " + std::to_string(x + 1) + ": \"" +
                                          std::string(1, c) + "\" is not a pixel; use . # 1 2 3");
        }
        ++glyph->height;
        // Stops at the first row that passes the limit, so the message names that row's line. For
        // a 4-pixel-wide glyph this is the ninth row: 4 + 9 = 13 bytes.
        if (block_bytes(glyph->width, glyph->height) > kGlyphRecordBytes)
            check_glyph(glyph_code_now, *glyph, where);
    }
    // No header line follows the last glyph, so it is checked here.
    finish();
    if (glyphs.empty()) throw pc::CourseDataError(origin + " holds no glyphs");
    return glyphs;
}

std::string format_font_source(const std::map<int, PixelImage>& glyphs) {
    std::string out;
    for (const auto& [code, glyph] : glyphs) {
        if (!out.empty()) out += "\n";
        // Codes up to 32 and code 127 are written as numbers, the others as the character itself
        // in UTF-8.
        const bool as_character = (code > 32 && code < 127) || code > 127;
        out += as_character
                   ? "char " + pc::cp437_to_utf8(std::string(1, static_cast<char>(code))) + "\n"
                   : "code " + std::to_string(code) + "\n";
        // Pixels lie row by row, so (x, y) is at y * width + x. Value 3 is written as "#", so a
        // "3" in a parsed source comes back as "#" with the same meaning.
        for (int y = 0; y < glyph.height; ++y) {
            for (int x = 0; x < glyph.width; ++x)
                out += ".12#"[glyph.pixels[static_cast<std::size_t>(y * glyph.width + x)] & 3];
            out += "\n";
        }
    }
    return out;
}

std::vector<std::uint8_t> font_data(const std::map<int, PixelImage>& glyphs) {
    std::vector<std::uint8_t> data;
    if (glyphs.empty()) return data;
    const int last = glyphs.rbegin()->first;
    // Codes without a glyph still get a record of zeros, because leaving one out would shift all
    // later glyphs to wrong codes. Records stop at the highest code present: a font ending at code
    // 65 has 34 records, 408 bytes.
    for (int code = kFirstGlyphCode; code <= last; ++code) {
        std::vector<std::uint8_t> record(kGlyphRecordBytes, 0);
        if (auto it = glyphs.find(code); it != glyphs.end()) {
            const auto block = image_block(it->second);
            // The block must be no longer than kGlyphRecordBytes; a shorter one leaves zeros at
            // the end of the record.
            std::copy(block.begin(), block.end(), record.begin());
        }
        data.insert(data.end(), record.begin(), record.end());
    }
    return data;
}

std::vector<std::uint8_t> font_file(const std::map<int, PixelImage>& glyphs) {
    const auto data = font_data(glyphs);
    std::vector<std::uint8_t> file(kHeaderBytes + data.size(), 0);
    file[0] = 0xFD;
    // The data length goes in low byte first: 408 is 0x198, stored as 0x98, 0x01. Bytes 1 to 4
    // stay zero.
    file[5] = static_cast<std::uint8_t>(data.size() & 0xFF);
    file[6] = static_cast<std::uint8_t>(data.size() >> 8);
    std::copy(data.begin(), data.end(), file.begin() + kHeaderBytes);
    return file;
}

std::map<int, PixelImage> read_font_file(const std::vector<std::uint8_t>& file,
                                         const std::string& origin) {
    if (file.size() < kHeaderBytes || file[0] != 0xFD)
        throw pc::CourseDataError(
            origin + " is not a memory-image font file (it must start with byte 0xFD)");
    const std::size_t length = file[5] | (file[6] << 8);
    // A file longer than its stated length is accepted, and the bytes past that length are
    // ignored.
    if (kHeaderBytes + length > file.size())
        throw pc::CourseDataError(origin + " says it holds " + std::to_string(length) +
                                  " bytes of data but has only " +
                                  std::to_string(file.size() - kHeaderBytes));
    if (length > kFontStoreBytes)
        throw pc::CourseDataError(origin + " holds " + std::to_string(length) +
                                  " bytes of data, more than the " +
                                  std::to_string(kFontStoreBytes) + " bytes of the font store");
    std::map<int, PixelImage> glyphs;
    // Only whole records are read, so a remainder of fewer than 12 bytes at the end is passed
    // over.
    for (std::size_t start = 0; start + kGlyphRecordBytes <= length; start += kGlyphRecordBytes) {
        const int code = kFirstGlyphCode + static_cast<int>(start / kGlyphRecordBytes);
        const auto* record = file.data() + kHeaderBytes + start;
        // The first word holds twice the pixel width, hence the halving: a stored 8 means 4
        // pixels. Both words are low byte first.
        const int width = (record[0] | (record[1] << 8)) / 2, height = record[2] | (record[3] << 8);
        // An all-zero size is how font_data fills a code without a glyph, so that code stays out
        // of the map.
        if (width == 0 && height == 0) continue;
        if (block_bytes(width, height) > kGlyphRecordBytes)
            throw pc::CourseDataError(origin + ": the glyph of " + describe(code) + " is " +
                                      std::to_string(width) + "x" + std::to_string(height) +
                                      " pixels, which does not fit in its 12-byte record");
        // The record as a picture file of its own, so the one block reader unpacks it.
        std::vector<std::uint8_t> picture(kHeaderBytes + kGlyphRecordBytes, 0);
        picture[0] = 0xFD;
        // The record length fits in the low length byte, so byte 6 can stay zero.
        picture[5] = static_cast<std::uint8_t>(kGlyphRecordBytes);
        std::copy(record, record + kGlyphRecordBytes, picture.begin() + kHeaderBytes);
        glyphs[code] = read_picture_file(picture, origin);
    }
    return glyphs;
}

}  // namespace course_data
