#include "driver/progress.h"

#include <fcntl.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "driver/base64.h"
#include "driver/toml_text.h"
#include "platform/pc/cp437.h"
#include "platform/pc/errors.h"

namespace driver {
namespace {

constexpr int kFormat = 1;

// A TOML basic string that keeps every byte: printable ASCII as itself, every other byte as
// the \u escape of the character it shows (byte 0 as \u0000).
std::string quoted(const std::string& cp437) {
    std::string out = "\"";
    for (char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\u%04X",
                          byte == 0 ? 0u : static_cast<unsigned>(pc::cp437_to_unicode(byte)));
            out += escape;
        }
    }
    return out + "\"";
}

std::string from_toml_string(const std::string& utf8, const std::string& what) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (utf8[i] == '\0') {
            out += '\0';
            ++i;
            continue;
        }
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(utf8[i]);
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

struct Writer {
    std::string out;
    void number(const char* name, const frame::Number& value) {
        char text[48];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        std::string number = text;
        if (number.find_first_of(".en") == std::string::npos)
            number += ".0";  // keep it a float in TOML
        out += std::string(name) + " = " + number + "\n";
    }
    void text(const char* name, const frame::Text& value) {
        out += std::string(name) + " = " + quoted(value) + "\n";
    }
    void list(const char* name, const frame::List& value) {
        out += std::string(name) + " = [";
        for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + quoted(value[i]);
        out += "]\n";
    }
    void picture(const char* name, const frame::Picture& value) {
        out += std::string(name) + " = \"" + base64_encode(value) + "\"\n";
    }
};

struct Reader {
    const toml::table& table;
    std::string origin;
    const toml::node& get(const char* name) const {
        const toml::node* node = table.get(name);
        if (node == nullptr) throw pc::CourseDataError(origin + " has no value for `" + name + "`");
        return *node;
    }
    std::string string_of(const char* name) const {
        auto value = get(name).value_exact<std::string>();
        if (!value) throw pc::CourseDataError(origin + ": `" + name + "` is not a string");
        return *value;
    }
    void number(const char* name, frame::Number& value) const {
        auto v = get(name).value<double>();
        if (!v) throw pc::CourseDataError(origin + ": `" + name + "` is not a number");
        value = static_cast<frame::Number>(*v);
    }
    void text(const char* name, frame::Text& value) const {
        value = from_toml_string(string_of(name), origin + ": `" + name + "`");
    }
    void list(const char* name, frame::List& value) const {
        const toml::array* array = get(name).as_array();
        if (array == nullptr || array->size() != value.size())
            throw pc::CourseDataError(origin + ": `" + std::string(name) + "` is not a list of " +
                                      std::to_string(value.size()) + " strings");
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto item = (*array)[i].value_exact<std::string>();
            if (!item)
                throw pc::CourseDataError(origin + ": `" + std::string(name) +
                                          "` holds a value that is not a string");
            value[i] = from_toml_string(*item, origin + ": `" + name + "`");
        }
    }
    void picture(const char* name, frame::Picture& value) const {
        value = base64_decode(string_of(name), origin + ": `" + name + "`");
    }
};

std::string hash_hex(const std::string& text) {
    char out[17];
    std::snprintf(out, sizeof out, "%016zx", std::hash<std::string>{}(text));
    return std::string(out).substr(0, 8);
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
    else
        base = std::filesystem::temp_directory_path();
    std::string name =
        course_script.stem().string() + "-" + hash_hex(progress_course_id(course_script));
    return base / "course" / name / "progress.toml";
}

void save_progress(const std::filesystem::path& file, const Progress& progress) {
    Writer writer;
    writer.out =
        "# Learner progress of a course: written by `course` after every step.\n[progress]\n";
    writer.out += "format = " + std::to_string(kFormat) + "\n";
    writer.out += "course = " + quoted(progress.course) + "\n";
    writer.out += "step = " + std::to_string(progress.step) + "\n";
    writer.out += "text = " + quoted(progress.open_text) + "\n";
    writer.out +=
        std::string("finished = ") + (progress.finished ? "true" : "false") + "\n\n[state]\n";
    frame::for_each_field(progress.state, writer);

    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        throw pc::CourseDataError("cannot create " + file.parent_path().string() +
                                  " for the progress file: " + ec.message());
    const auto temporary = file.string() + ".new-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < writer.out.size();) {
        const ssize_t n = ::write(fd, writer.out.data() + done, writer.out.size() - done);
        if (n <= 0)
            written = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (written) written = ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!written)
        throw pc::CourseDataError("cannot write the progress file " + temporary +
                                  "; check the disk");
    const auto backup = file.string() + ".bak";
    if (std::filesystem::exists(file, ec)) {
        std::filesystem::remove(backup, ec);
        std::filesystem::create_hard_link(file, backup, ec);
        if (ec)
            std::filesystem::copy_file(file, backup,
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec)
        throw pc::CourseDataError("cannot put the progress file " + file.string() +
                                  " in place: " + ec.message());
}

std::optional<Progress> load_progress(const std::filesystem::path& file,
                                      const std::filesystem::path& course_script) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    toml::table root;
    try {
        root = parse_toml_file(file, "progress file");
    } catch (const pc::CourseDataError& error) {
        unusable(file, std::string("is damaged (") + error.what() + ")");
    }
    const toml::table* header = root["progress"].as_table();
    const toml::table* state = root["state"].as_table();
    if (header == nullptr || state == nullptr) unusable(file, "is not a progress file of `course`");
    if (header->get("format") == nullptr || header->get("format")->value<int64_t>() != kFormat)
        unusable(file, "was written by another version of `course`");
    Progress progress;
    try {
        const Reader head{*header, file.string()};
        progress.course = from_toml_string(head.string_of("course"), "course");
        auto step = header->get("step") ? header->get("step")->value<int64_t>() : std::nullopt;
        auto finished =
            header->get("finished") ? header->get("finished")->value<bool>() : std::nullopt;
        if (!step || *step < 0 || !finished) unusable(file, "is damaged (no step reached)");
        progress.step = static_cast<std::size_t>(*step);
        progress.open_text = from_toml_string(head.string_of("text"), "text");
        progress.finished = *finished;
        const Reader fields{*state, file.string()};
        frame::for_each_field(progress.state, fields);
    } catch (const pc::CourseDataError& error) {
        unusable(file, std::string("is damaged (") + error.what() + ")");
    }
    if (progress.course != progress_course_id(course_script))
        unusable(file, "belongs to another course (" + progress.course + ")");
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
                                      " aside: " + ec.message());
        return aside;
    }
}

}  // namespace driver
