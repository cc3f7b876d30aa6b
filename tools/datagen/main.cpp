// Build-time tool: makes course data files from their sources.
//   course_datagen text SOURCE.txt OUT.DAT      (also writes OUT.LBL, the label table)
//   course_datagen picture ART.txt|IMAGE.png OUT.SCR
//   course_datagen font GLYPHS.txt OUT.FNT      (the 64-column font from its glyph source)
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/pc/errors.h"
#include "tools/course_data/font_source.h"
#include "tools/course_data/picture_art.h"
#include "tools/course_data/picture_png.h"
#include "tools/course_data/text_source.h"

namespace {

std::string read(const std::string& file) {
    // Binary mode passes the bytes on unchanged; pack_text and parse_art remove carriage returns
    // themselves.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw pc::CourseDataError("cannot read " + file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes both the byte vectors and the label table string; a type needs contiguous data() and
// size().
template <class Bytes>
void write(const std::string& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // One test after writing also covers a file that could not be opened, since the stream then
    // stays in its failed state.
    if (!out) throw pc::CourseDataError("cannot write " + file);
}

}  // namespace

// Returns 2 for a wrong call, 1 for a pc::CourseDataError and 0 on success. The source name is
// also passed on as the origin named in error messages.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: course_datagen text|picture|font SOURCE OUT\n";
        return 2;
    }
    const std::string kind = argv[1], source = argv[2], out = argv[3];
    try {
        if (kind == "text") {
            // Packing finishes before the first write, so an error in the source leaves existing
            // output files as they were.
            const auto packed = course_data::pack_text(read(source), source);
            write(out, packed.bytes);
            write(frame::labels_file_for(out).string(), course_data::format_labels(packed.labels));
        } else if (kind == "picture") {
            // The test is case-sensitive; a file with any other ending is read as text art.
            const bool png = source.size() > 4 && source.substr(source.size() - 4) == ".png";
            write(out,
                  course_data::picture_file(png ? course_data::read_picture_png(source)
                                                : course_data::parse_art(read(source), source)));
        } else if (kind == "font") {
            write(out,
                  course_data::font_file(course_data::parse_font_source(read(source), source)));
        } else {
            std::cerr << "course_datagen: unknown kind \"" << kind << "\"\n";
            return 2;
        }
    } catch (const pc::CourseDataError& error) {
        std::cerr << "course_datagen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
