/*
 * Runs the poppler-utils programs as child processes and parses what they write. Text answers go
 * through `run_tool` into a file in a temporary directory and come back as a string. A rendered
 * page is instead an image file that the tool writes itself, read here as binary PGM. Each
 * temporary directory lasts for one call, so results are copied into memory before it goes.
 */
#include "tests/support/pdf_pages.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/lesson_fixture.h"

extern char** environ;

namespace test_support {
namespace {

// Runs a poppler-utils program with its output into `out` (and its messages after it) and
// throws when it cannot start or does not succeed.
void run_tool(const std::vector<std::string>& arguments, const std::filesystem::path& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child performs these actions in order, so stdout must already point at the file when
    // stderr becomes a copy of it. Sharing one open file, the two streams do not overwrite each
    // other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The call returns the error number instead of setting errno, hence strerror(error) below.
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error(arguments[0] + " cannot be started (" + std::strerror(error) +
                                 "); scripts/setup installs it with poppler-utils");
    int status = 0;
    // A signal can interrupt the wait. Without the retry `status` would still be 0, which reads as
    // a successful exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed: " + read_file(out));
}

std::string tool_output(const std::vector<std::string>& arguments) {
    const TempDir dir;
    const auto out = dir.path() / "out.txt";
    run_tool(arguments, out);
    return read_file(out);
}

}  // namespace

std::string pdf_info_field(const std::filesystem::path& pdf, const std::string& field) {
    std::istringstream info(tool_output({"pdfinfo", "-isodates", pdf.string()}));
    for (std::string line; std::getline(info, line);) {
        // The colon keeps the field "Page" from matching a line that starts with "Page size:".
        if (line.rfind(field + ":", 0) != 0) continue;
        const std::size_t value = line.find_first_not_of(' ', field.size() + 1);
        return value == std::string::npos ? "" : line.substr(value);
    }
    return "";
}

PdfPageSize pdf_page_size(const std::filesystem::path& pdf) {
    const std::string size = pdf_info_field(pdf, "Page size");
    PdfPageSize page;
    // "595.28 x 841.89 pts (A4)" gives both numbers and the rest is ignored; an empty field gives
    // neither and throws.
    if (std::sscanf(size.c_str(), "%lf x %lf", &page.width_pt, &page.height_pt) != 2)
        throw std::runtime_error("pdfinfo gave no page size for " + pdf.string() + ": " + size);
    return page;
}

std::string pdf_page_text(const std::filesystem::path& pdf, int page) {
    const std::string number = std::to_string(page);
    return tool_output({"pdftotext", "-layout", "-f", number, "-l", number, pdf.string(), "-"});
}

GrayImage render_pdf_page(const std::filesystem::path& pdf, int page, int dpi) {
    const TempDir dir;
    const std::string number = std::to_string(page);
    // -singlefile keeps the page number out of the file name, so the image is page.pgm whichever
    // page was asked for.
    run_tool({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", number, "-l", number,
              "-singlefile", pdf.string(), (dir.path() / "page").string()},
             dir.path() / "messages.txt");
    std::ifstream in(dir.path() / "page.pgm", std::ios::binary);
    std::string magic;
    int max_value = 0;
    GrayImage image;
    in >> magic >> image.width >> image.height >> max_value;
    // Exactly one byte is skipped: skipping whitespace in general would also swallow a first pixel
    // of value 10 or 32.
    in.get();  // the one blank before the pixels
    if (!in || magic != "P5" || max_value != 255 || image.width <= 0 || image.height <= 0)
        throw std::runtime_error("pdftoppm wrote no 8-bit gray image of " + pdf.string());
    // A maximum of 255 means one byte per pixel, so 612 by 792 pixels take 484704 bytes.
    image.pixels.resize(static_cast<std::size_t>(image.width) *
                        static_cast<std::size_t>(image.height));
    in.read(reinterpret_cast<char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
    if (!in) throw std::runtime_error("pdftoppm's image of " + pdf.string() + " is cut short");
    return image;
}

}  // namespace test_support
