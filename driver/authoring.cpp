/*
 * Turns course text, pictures and the font from editable source into the course's files and back,
 * and prints text as the reading rules split it. Each command runs inside reporting(), which makes
 * a course data error a message and exit status 1. Input is read and parsed before the output is
 * written, so an error in it leaves an existing output file alone. text_show instead sets up a
 * machine on a headless host and runs the lesson code's own readers over the records.
 */
#include "driver/authoring.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>

#include "driver/course_script.h"
#include "driver/session.h"
#include "driver/whole_file.h"
#include "frame/course_text.h"
#include "modules/call_phases_menu/call_phases_menu.h"
#include "modules/sales_call_report/sales_call_report.h"
#include "platform/frontends/headless/headless_host.h"
#include "platform/pc/cp437.h"
#include "platform/pc/errors.h"
#include "platform/pc/machine.h"
#include "platform/pc/shown_text.h"
#include "tools/course_data/font_source.h"
#include "tools/course_data/picture_art.h"
#include "tools/course_data/picture_png.h"
#include "tools/course_data/text_source.h"

namespace driver {
namespace {

// Binary mode keeps every byte as it is in the file; a changed line ending would shift all the
// 40-byte records after it.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw pc::CourseDataError("cannot read " + pc::shown_path(file) + ": " +
                                  std::strerror(errno) + "; check the name");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

std::string read_text(const std::filesystem::path& file) {
    const auto bytes = read_bytes(file);
    return std::string(bytes.begin(), bytes.end());
}

// Takes a string or a byte vector. The elements must be contiguous and one byte wide, because
// size() is passed on as the number of bytes.
template <class Bytes>
void write_bytes(const std::filesystem::path& file, const Bytes& bytes) {
    write_whole_file(file,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Runs `body`, turning a course data error into its message and exit status 1.
template <class Body>
int reporting(std::ostream& err, Body&& body) {
    try {
        body();
        return 0;
    } catch (const pc::CourseDataError& error) {
        // Only course data errors end here; any other exception goes on to the caller. What the
        // body wrote before the error stays written.
        err << "course: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace

int text_pack(const std::filesystem::path& source, const std::filesystem::path& out,
              std::ostream& msg, std::ostream& err) {
    return reporting(err, [&] {
        const auto packed = course_data::pack_text(read_text(source), source.string());
        write_bytes(out, packed.bytes);
        const auto labels = frame::labels_file_for(out);
        write_bytes(labels, course_data::format_labels(packed.labels));
        // A record is 40 bytes, so 1200 packed bytes are reported as 30 records.
        msg << "course: " << packed.bytes.size() / 40 << " records written to " << out.string()
            << ", " << packed.labels.size() << " labels to " << labels.string() << "\n";
    });
}

int text_unpack(const std::filesystem::path& file, const std::optional<std::filesystem::path>& out,
                std::ostream& msg, std::ostream& err) {
    return reporting(err, [&] {
        const std::string source = course_data::unpack_text(read_bytes(file));
        // Without an output file the source goes to the message stream with no status line, so
        // that it can be redirected into a file and packed again.
        if (!out) {
            msg << source;
            return;
        }
        write_bytes(*out, source);
        msg << "course: the source of " << file.string() << " written to " << out->string() << "\n";
    });
}

int text_show(const ShowOptions& options, std::ostream& out, std::ostream& err) {
    return reporting(err, [&] {
        frontends::HeadlessHost host;
        pc::Machine machine(host);
        frame::CourseState state;
        // The lesson works on this same state: options are put into it before the reading, and the
        // lines a reader finds are taken from it afterwards.
        frame::Lesson lesson{state, machine, std::string(40, ' ')};
        pc::RecordFile file(options.file.string(), read_bytes(options.file));
        machine.files.open(frame::kCourseTextFile, file);
        const int last = options.last.value_or(file.record_count());
        if (options.from > file.record_count())
            throw pc::CourseDataError("--from " + std::to_string(options.from) +
                                      " is past the end of " + pc::shown_path(options.file) +
                                      ", which has " + std::to_string(file.record_count()) +
                                      " records");
        // Can only fail for a --last that was given: the default is the record count, which the
        // check above has shown to be at least --from.
        if (last < options.from)
            throw pc::CourseDataError("--last " + std::to_string(last) + " comes before --from " +
                                      std::to_string(options.from) + "; give --last from " +
                                      std::to_string(options.from));
        state.text_last_record = static_cast<float>(last);
        // Stops at the shorter of the two lists: extra substitutions have no slot, and slots
        // without one keep their initial value.
        for (std::size_t i = 0; i < options.substitutions.size() && i < state.substitutions.size();
             ++i) {
            // The state holds text in code page 437; the finished lines are converted back to
            // UTF-8 for output. The number in the error counts from 0.
            auto bytes = pc::utf8_to_cp437(options.substitutions[i]);
            if (!bytes)
                throw pc::CourseDataError("substitution " + std::to_string(i) +
                                          " is not in code page 437");
            state.substitutions[i] = *bytes;
        }
        int pointer = options.from;
        // A reader starts at pointer and leaves it where the next section begins. With --from 5
        // and --last 12, a first section that leaves it at 9 is followed by one from 9; the loop
        // ends once pointer is above 12.
        for (int page = 1; pointer <= last; ++page) {
            const int start = pointer;
            // The rule is checked only here, but the loop runs at least once and nothing is
            // printed before this, so an unknown rule gives an error and no partial output.
            if (options.rule == "trimmed")
                frame::read_section_trimmed(lesson, pointer);
            else if (options.rule == "paired")
                frame::read_section_paired(lesson, pointer);
            else if (options.rule == "marked")
                frame::read_section_marked(lesson, pointer);
            else if (options.rule == "pages")
                modules::read_menu_page(lesson, pointer);
            else if (options.rule == "report")
                modules::read_report_section(lesson, pointer);  // re-wraps as the report does
            else
                throw pc::CourseDataError("unknown reading rule \"" + options.rule +
                                          "\"; use trimmed, paired, marked, pages or report");
            // The report's reader has already wrapped its lines, so the continuation and width
            // options do not act on that rule.
            if (options.rule != "report")
                frame::substitute_and_rewrap(state, options.continuation, options.width);
            if (options.rule == "pages")
                out << "-- page " << page << " at record " << start << ": " << state.text_line_count
                    << " lines, " << modules::menu_page_shown_lines(state) << " shown\n";
            else
                out << "-- section at record " << start << ": " << state.text_line_count
                    << " lines\n";
            // Lines are numbered from 1 in text_lines; index 0 is passed over.
            for (int i = 1; i <= static_cast<int>(state.text_line_count); ++i)
                out << pc::cp437_to_utf8(state.text_lines[i]) << "\n";
            // Without this step the loop would give the same section for ever. A section that
            // starts at 7 and leaves pointer at 7 is followed by one from 8.
            if (pointer == start) ++pointer;  // the marked rule stays on a terminator it starts at
        }
    });
}

int picture_from_text(const std::filesystem::path& art, const std::filesystem::path& out,
                      std::ostream& msg, std::ostream& err) {
    return reporting(err, [&] {
        const auto image = course_data::parse_art(read_text(art), art.string());
        write_bytes(out, course_data::picture_file(image));
        msg << "course: a picture of " << image.width << "x" << image.height << " pixels";
        if (image.palette) msg << " in palette " << *image.palette << "'s colours";
        msg << " written to " << out.string() << "\n";
    });
}

int picture_to_text(const std::filesystem::path& file,
                    const std::optional<std::filesystem::path>& out, std::ostream& msg,
                    std::ostream& err) {
    return reporting(err, [&] {
        const std::string art = course_data::format_art(
            course_data::read_picture_file(read_bytes(file), file.string()));
        if (!out) {
            msg << art;
            return;
        }
        write_bytes(*out, art);
        msg << "course: text art of " << file.string() << " written to " << out->string() << "\n";
    });
}

int picture_to_png(const std::filesystem::path& file, const std::filesystem::path& out, int palette,
                   int background, std::ostream& msg, std::ostream& err) {
    return reporting(err, [&] {
        const auto image = course_data::read_picture_file(read_bytes(file), file.string());
        course_data::write_picture_png(image, {palette, background}, out);
        msg << "course: a PNG of " << image.width << "x" << image.height << " pixels (palette "
            << palette << ", background " << background << ") written to " << out.string() << "\n";
    });
}

int picture_from_png(const std::filesystem::path& png, const std::filesystem::path& out,
                     std::optional<int> palette, std::optional<int> background, std::ostream& msg,
                     std::ostream& err) {
    return reporting(err, [&] {
        // A palette or background left out is passed on as an empty optional, and the reader then
        // works it out from the PNG.
        const auto image = course_data::read_picture_png(png, {palette, background});
        write_bytes(out, course_data::picture_file(image));
        msg << "course: a picture of " << image.width << "x" << image.height << " pixels";
        if (image.palette) msg << " in palette " << *image.palette << "'s colours";
        msg << " written to " << out.string() << "\n";
    });
}

int font_build(const std::filesystem::path& source, const std::filesystem::path& out,
               std::ostream& msg, std::ostream& err) {
    return reporting(err, [&] {
        const auto glyphs = course_data::parse_font_source(read_text(source), source.string());
        write_bytes(out, course_data::font_file(glyphs));
        // The glyphs are ordered by code, so the last entry has the highest code. This needs at
        // least one glyph.
        const int last = glyphs.rbegin()->first;
        msg << "course: " << glyphs.size() << " glyphs (codes 32 to " << last << ") written to "
            << out.string() << "\n";
        std::string missing;
        // Looks for gaps below the highest code: if that is 68 and 67 has no glyph, 67 is listed.
        // Gaps are only reported; the file is already written and the status stays 0.
        for (int code = course_data::kFirstGlyphCode; code <= last; ++code)
            if (!glyphs.count(code)) missing += " " + std::to_string(code);
        if (!missing.empty())
            msg << "course: these codes have no glyph and draw nothing:" << missing << "\n";
    });
}

int font_show(const std::filesystem::path& file, const std::optional<std::filesystem::path>& out,
              std::ostream& msg, std::ostream& err) {
    return reporting(err, [&] {
        const std::string source = course_data::format_font_source(
            course_data::read_font_file(read_bytes(file), file.string()));
        // The glyph source can go straight to the message stream too, in the form font_build
        // reads.
        if (!out) {
            msg << source;
            return;
        }
        write_bytes(*out, source);
        msg << "course: the glyph source of " << file.string() << " written to " << out->string()
            << "\n";
    });
}

}  // namespace driver
