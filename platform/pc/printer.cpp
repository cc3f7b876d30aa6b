#include "platform/pc/printer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

#include "platform/pc/cp437.h"

namespace pc {
namespace {

std::string system_error_text(int error_number) { return std::strerror(error_number); }

// Writes to a pipe, FIFO or device without letting a reader that went away kill the
// program with SIGPIPE: the signal is blocked for the write and a pending one taken back.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipe_signal, old_mask;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    const ssize_t written = ::write(fd, data, size);
    const int saved_errno = errno;
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
        int taken = 0;
        sigwait(&pipe_signal, &taken);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = saved_errno;
    return written;
}

// Waits until `fd` takes bytes again: 0 when it does, ETIMEDOUT after `time_out_ms` (-1: no
// limit), or the errno of a failing wait. `check_stop` is called at least every
// PrinterSink::kStopCheckMs and may throw to end the wait.
int wait_writable(int fd, int time_out_ms, const std::function<void()>& check_stop) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(time_out_ms, 0));
    pollfd entry{fd, POLLOUT, 0};
    for (;;) {
        check_stop();
        long slice = PrinterSink::kStopCheckMs;
        if (time_out_ms >= 0) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return ETIMEDOUT;
            slice = std::min<long>(slice, left);
        }
        const int ready = ::poll(&entry, 1, static_cast<int>(slice));
        if (ready > 0) return 0;
        if (ready < 0 && errno != EINTR) return errno;
    }
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string byte_count(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// ---------------------------------------------------------------------------------------
// file: and device: a byte stream written straight to a file descriptor.

class StreamSink final : public PrinterSink {
  public:
    enum class Mode { file, device };
    StreamSink(std::filesystem::path path, Mode mode, int time_out_ms)
        : path_(std::move(path)), mode_(mode), time_out_ms_(time_out_ms) {}
    ~StreamSink() override { close_fd(fd_); }

    void begin_job() override {
        if (fd_ >= 0) return;
        int flags = O_WRONLY | O_CLOEXEC;
        if (mode_ == Mode::file)
            flags |= O_CREAT | (opened_before_ ? O_APPEND : O_TRUNC);
        else
            flags |= O_NOCTTY | O_NONBLOCK;
        fd_ = ::open(path_.c_str(), flags, 0644);
        if (fd_ < 0) fail(errno, "cannot open ");
        opened_before_ = true;
    }

    void write(std::string_view bytes, std::size_t& accepted) override {
        while (!bytes.empty()) {
            const ssize_t n = write_without_sigpipe(fd_, bytes.data(), bytes.size());
            if (n > 0) {
                accepted += static_cast<std::size_t>(n);
                written_ += static_cast<std::size_t>(n);
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                wait_until_writable();
            } else {
                fail(n < 0 ? errno : EIO, "cannot write to ");
            }
        }
    }

    std::vector<std::string> outputs() const override {
        if (written_ == 0) return {};
        if (mode_ == Mode::file)
            return {"raw printer output (" + byte_count(written_) + ") written to " +
                    path_.string()};
        return {byte_count(written_) + " sent to the printer device " + path_.string()};
    }

  private:
    // The device is busy: give it the time-out to take bytes again, looking in between
    // whether the run is being stopped, which never waits for the time-out.
    void wait_until_writable() {
        const int error = wait_writable(fd_, time_out_ms_, [this] { check_stop(); });
        if (error == ETIMEDOUT) {
            close_fd(fd_);
            throw PrinterError(PrinterFault::time_out, path_.string() + " took no bytes for " +
                                                           std::to_string(time_out_ms_) + " ms");
        }
        if (error != 0) fail(error, "cannot wait for ");
    }

    [[noreturn]] void fail(int error_number, const std::string& what) {
        close_fd(fd_);
        throw PrinterError(printer_fault_of_errno(error_number),
                           what + path_.string() + ": " + system_error_text(error_number));
    }

    std::filesystem::path path_;
    Mode mode_;
    int time_out_ms_;
    int fd_ = -1;
    bool opened_before_ = false;
    std::size_t written_ = 0;
};

// ---------------------------------------------------------------------------------------
// The paper of a line printer: 80 columns by 66 lines at 10 characters and 6 lines to the
// inch. Carriage return, line feed (which also returns the carriage), form feed, tab,
// backspace and the Epson emphasis commands ESC "E" / ESC "F" act; other control codes are
// ignored, and an escape sequence that is not known takes its command byte only.

struct Glyph {
    int line = 0;
    int column = 0;
    char32_t code_point = ' ';
    bool bold = false;
};
using Page = std::vector<Glyph>;

class LinePrinterPaper {
  public:
    static constexpr int kColumns = 80;
    static constexpr int kLines = 66;

    // Moves the bytes onto paper; `page_done` gets every page that is finished.
    void feed(std::string_view bytes, const std::function<void(const Page&)>& page_done) {
        for (const char ch : bytes) feed_byte(static_cast<unsigned char>(ch), page_done);
    }
    // The page under the head holds something or the paper has moved on it.
    bool page_started() const { return !page_.empty() || line_ > 0 || column_ > 0; }
    // Finishes the page under the head (the paper is torn off there).
    void tear_off(const std::function<void(const Page&)>& page_done) {
        if (page_started()) next_page(page_done);
    }

  private:
    void feed_byte(unsigned char byte, const std::function<void(const Page&)>& page_done) {
        if (escape_) {
            escape_ = false;
            if (byte == 'E') bold_ = true;
            if (byte == 'F' || byte == '@') bold_ = false;
            return;
        }
        switch (byte) {
            case 0x1B:
                escape_ = true;
                return;
            case '\r':
                column_ = 0;
                return;
            case '\n':
                line_feed(page_done);
                return;
            case '\f':
                next_page(page_done);
                return;
            case '\t':
                column_ = std::min(kColumns, (column_ / 8 + 1) * 8);
                return;
            case '\b':
                column_ = std::max(0, column_ - 1);
                return;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F) return;
        if (column_ >= kColumns) line_feed(page_done);
        if (byte != ' ') page_.push_back({line_, column_, cp437_to_unicode(byte), bold_});
        ++column_;
    }

    void line_feed(const std::function<void(const Page&)>& page_done) {
        column_ = 0;
        if (++line_ >= kLines) next_page(page_done);
    }

    void next_page(const std::function<void(const Page&)>& page_done) {
        page_done(page_);
        page_.clear();
        line_ = 0;
        column_ = 0;
    }

    Page page_;
    int line_ = 0, column_ = 0;
    bool bold_ = false, escape_ = false;
};

// ---------------------------------------------------------------------------------------
// pdf: each job becomes a PDF of line-printer pages, drawn with cairo.

constexpr double kPageWidthPt = 612;   // 8.5 inches
constexpr double kPageHeightPt = 792;  // 11 inches: 66 lines of 1/6 inch
constexpr double kColumnPt = 7.2;      // 10 characters to the inch
constexpr double kLinePt = 12;
constexpr double kLeftMarginPt = (kPageWidthPt - LinePrinterPaper::kColumns * kColumnPt) / 2;

// The printout's typeface: DejaVu Sans Mono (fonts-dejavu-core) read straight from its files,
// so that every printout looks the same. Loaded once and kept while the program runs; when a
// file is missing, fontconfig's choice for the name stands in.
struct PrintoutFonts {
    cairo_font_face_t* regular = nullptr;
    cairo_font_face_t* bold = nullptr;
};

const PrintoutFonts& printout_fonts() {
    static const PrintoutFonts fonts = [] {
        PrintoutFonts loaded;
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) return loaded;
        auto load = [&](const char* file) -> cairo_font_face_t* {
            FT_Face face = nullptr;
            if (FT_New_Face(library, file, 0, &face) != 0) return nullptr;
            return cairo_ft_font_face_create_for_ft_face(face, 0);
        };
        loaded.regular = load("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
        loaded.bold = load("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
        return loaded;
    }();
    return fonts;
}

class PdfDocument {
  public:
    explicit PdfDocument(const std::filesystem::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) fail(errno, "cannot create ");
        surface_ = cairo_pdf_surface_create_for_stream(&PdfDocument::write_out, this, kPageWidthPt,
                                                       kPageHeightPt);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, "course printout");
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "course");
        cr_ = cairo_create(surface_);
        try {
            check();
        } catch (...) {
            release();
            throw;
        }
    }
    ~PdfDocument() { release(); }
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    void add_page(const Page& page) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        for (const Glyph& glyph : page) {
            select_font(glyph.bold);
            std::string utf8;
            append_utf8(utf8, glyph.code_point);
            cairo_move_to(cr_, kLeftMarginPt + glyph.column * kColumnPt,
                          glyph.line * kLinePt + baseline_);
            cairo_show_text(cr_, utf8.c_str());
        }
        cairo_show_page(cr_);
        ++pages_;
        check();
    }

    // Writes the rest of the document and closes the file.
    void finish() {
        cairo_destroy(cr_);
        cr_ = nullptr;
        cairo_surface_finish(surface_);
        check();
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail(errno, "cannot write ");
    }

    int pages() const { return pages_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    void release() {
        if (cr_) cairo_destroy(cr_);
        if (surface_) cairo_surface_destroy(surface_);
        cr_ = nullptr;
        surface_ = nullptr;
        close_fd(fd_);
    }

    static cairo_status_t write_out(void* closure, const unsigned char* data, unsigned int length) {
        auto* self = static_cast<PdfDocument*>(closure);
        while (length > 0) {
            const ssize_t n = ::write(self->fd_, data, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                self->write_errno_ = n < 0 ? errno : EIO;
                return CAIRO_STATUS_WRITE_ERROR;
            }
            data += n;
            length -= static_cast<unsigned int>(n);
        }
        return CAIRO_STATUS_SUCCESS;
    }

    // DejaVu Sans Mono scaled so that one character is exactly one column wide.
    void select_font(bool bold) {
        if (font_ready_ && bold == bold_) return;
        cairo_font_face_t* face = bold ? printout_fonts().bold : printout_fonts().regular;
        if (face)
            cairo_set_font_face(cr_, face);
        else
            cairo_select_font_face(cr_, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                                   bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        constexpr double probe_size = 10;
        cairo_set_font_size(cr_, probe_size);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, "M", &extents);
        const double size =
            extents.x_advance > 0 ? probe_size * kColumnPt / extents.x_advance : probe_size;
        cairo_set_font_size(cr_, size);
        cairo_font_extents_t font;
        cairo_font_extents(cr_, &font);
        baseline_ = (kLinePt - (font.ascent + font.descent)) / 2 + font.ascent;
        font_ready_ = true;
        bold_ = bold;
    }

    void check() {
        const cairo_status_t status = cr_ ? cairo_status(cr_) : cairo_surface_status(surface_);
        if (status == CAIRO_STATUS_SUCCESS) return;
        if (write_errno_ != 0) fail(write_errno_, "cannot write ");
        throw PrinterError(
            PrinterFault::device_fault,
            "cannot draw the printout " + path_.string() + ": " + cairo_status_to_string(status));
    }

    [[noreturn]] void fail(int error_number, const std::string& what) const {
        throw PrinterError(printer_fault_of_errno(error_number),
                           what + path_.string() + ": " + system_error_text(error_number));
    }

    std::filesystem::path path_;
    int fd_ = -1;
    int write_errno_ = 0;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    bool font_ready_ = false, bold_ = false;
    double baseline_ = 9;
    int pages_ = 0;
};

class PdfSink final : public PrinterSink {
  public:
    // `into_directory`: time-stamped files in the directory `target`; otherwise `target` names the
    // file.
    PdfSink(std::filesystem::path target, bool into_directory)
        : target_(std::move(target)), into_directory_(into_directory) {}

    void begin_job() override {
        const std::filesystem::path path = next_job_path();
        paper_ = LinePrinterPaper();
        document_ = std::make_unique<PdfDocument>(path);
    }

    void write(std::string_view bytes, std::size_t& accepted) override {
        paper_.feed(bytes, [&](const Page& page) { document_->add_page(page); });
        accepted += bytes.size();
    }

    void end_job() override {
        paper_.tear_off([&](const Page& page) { document_->add_page(page); });
        document_->finish();
        outputs_.push_back("printout (" + std::to_string(document_->pages()) +
                           (document_->pages() == 1 ? " page" : " pages") + ") written to " +
                           document_->path().string());
        document_.reset();
    }

    void abandon_job() noexcept override {
        try {
            if (document_) end_job();
        } catch (...) {
            // The failure that cut the job short has been reported; the file stays as it is.
        }
        document_.reset();
    }

    std::vector<std::string> outputs() const override { return outputs_; }

  private:
    std::filesystem::path next_job_path() {
        ++jobs_;
        if (!into_directory_) {
            if (jobs_ == 1) return target_;
            return target_.parent_path() / (target_.stem().string() + "-" + std::to_string(jobs_) +
                                            target_.extension().string());
        }
        std::error_code ec;
        std::filesystem::create_directories(target_, ec);
        if (ec)
            throw PrinterError(
                printer_fault_of_errno(ec.value()),
                "cannot create the printout directory " + target_.string() + ": " + ec.message());
        const std::string stem = "printout-" + time_stamp();
        std::filesystem::path path = target_ / (stem + ".pdf");
        for (int n = 2; std::filesystem::exists(path); ++n)
            path = target_ / (stem + "-" + std::to_string(n) + ".pdf");
        return path;
    }

    static std::string time_stamp() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
        return text;
    }

    std::filesystem::path target_;
    bool into_directory_;
    int jobs_ = 0;
    LinePrinterPaper paper_;
    std::unique_ptr<PdfDocument> document_;
    std::vector<std::string> outputs_;
};

// ---------------------------------------------------------------------------------------
// lp: each job goes raw to a CUPS queue through the `lp` program, started with fork and exec
// and an argument vector (no shell). Its messages are collected for the learner.

class LpSink final : public PrinterSink {
  public:
    LpSink(std::string queue, std::string program)
        : queue_(std::move(queue)), program_(std::move(program)) {}
    ~LpSink() override { abandon_job(); }

    void begin_job() override {
        std::vector<std::string> args = {program_, "-o", "raw", "-t", "course printout"};
        if (!queue_.empty()) {
            args.push_back("-d");
            args.push_back(queue_);
        }
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        int input[2], output[2], exec_error[2];
        if (::pipe2(input, O_CLOEXEC) != 0) fail_to_start(errno);
        if (::pipe2(output, O_CLOEXEC) != 0) {
            const int e = errno;
            ::close(input[0]), ::close(input[1]);
            fail_to_start(e);
        }
        if (::pipe2(exec_error, O_CLOEXEC) != 0) {
            const int e = errno;
            ::close(input[0]), ::close(input[1]), ::close(output[0]), ::close(output[1]);
            fail_to_start(e);
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::dup2(output[1], STDERR_FILENO);
            ::execvp(argv[0], argv.data());
            const int e = errno;
            [[maybe_unused]] const ssize_t ignored = ::write(exec_error[1], &e, sizeof e);
            ::_exit(127);
        }
        const int fork_errno = errno;
        ::close(input[0]);
        ::close(output[1]);
        ::close(exec_error[1]);
        if (pid < 0) {
            ::close(input[1]), ::close(output[0]), ::close(exec_error[0]);
            fail_to_start(fork_errno);
        }
        int child_errno = 0;
        ssize_t got;
        do got = ::read(exec_error[0], &child_errno, sizeof child_errno);
        while (got < 0 && errno == EINTR);
        ::close(exec_error[0]);
        pid_ = pid;
        // The job's input does not block, so that a spooler that stops taking it cannot keep
        // a stop of the run waiting.
        ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
        in_fd_ = input[1];
        out_fd_ = output[0];
        if (got > 0) {
            collect();
            throw PrinterError(PrinterFault::not_available, "cannot start `" + program_ + "`: " +
                                                                system_error_text(child_errno));
        }
    }

    void write(std::string_view bytes, std::size_t& accepted) override {
        while (!bytes.empty()) {
            const ssize_t n = write_without_sigpipe(in_fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            int e = n < 0 ? errno : EIO;
            if (n < 0 && (e == EAGAIN || e == EWOULDBLOCK)) {
                e = wait_writable(in_fd_, -1, [this] { check_stop(); });
                if (e == 0) continue;
            }
            if (n <= 0) {
                const std::string said = collect().message;
                throw PrinterError(PrinterFault::device_fault,
                                   "`" + program_ + "` stopped taking the job (" +
                                       system_error_text(e) + ")" + said_suffix(said));
            }
            accepted += static_cast<std::size_t>(n);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void end_job() override {
        const Result result = collect();
        if (!result.ok)
            throw PrinterError(
                PrinterFault::not_available,
                "`" + program_ + "` did not take the job" + said_suffix(result.message));
        outputs_.push_back("printout sent to " + destination() + " through `" + program_ + "`" +
                           said_suffix(result.message));
    }

    void abandon_job() noexcept override {
        if (pid_ < 0) return;
        const Result result = collect();
        if (result.ok)
            outputs_.push_back("part of a printout sent to " + destination() +
                               said_suffix(result.message));
    }

    std::vector<std::string> outputs() const override { return outputs_; }

  private:
    struct Result {
        bool ok = false;
        std::string message;
    };

    static std::string said_suffix(const std::string& message) {
        return message.empty() ? std::string() : ": " + message;
    }

    std::string destination() const {
        return queue_.empty() ? "the default printer" : "the printer queue " + queue_;
    }

    [[noreturn]] void fail_to_start(int error_number) const {
        throw PrinterError(printer_fault_of_errno(error_number),
                           "cannot start `" + program_ + "`: " + system_error_text(error_number));
    }

    // Closes the job's input, reads what the program said and waits for it to end.
    Result collect() {
        close_fd(in_fd_);
        std::string said;
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        close_fd(out_fd_);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
        for (char& c : said)
            if (c == '\n') c = ' ';
        return {WIFEXITED(status) && WEXITSTATUS(status) == 0, said};
    }

    std::string queue_;
    std::string program_;
    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    std::vector<std::string> outputs_;
};

// ---------------------------------------------------------------------------------------
// none and fail: a printer that takes so many bytes and then fails.

class FailSink final : public PrinterSink {
  public:
    FailSink(PrinterFault fault, std::size_t after_bytes, std::string description)
        : fault_(fault), after_bytes_(after_bytes), description_(std::move(description)) {}

    void write(std::string_view bytes, std::size_t& accepted) override {
        const std::size_t room = after_bytes_ - taken_;
        const std::size_t take = std::min(room, bytes.size());
        taken_ += take;
        accepted += take;
        if (take < bytes.size())
            throw PrinterError(
                fault_, taken_ == 0 ? description_ : description_ + " after " + byte_count(taken_));
    }

    std::vector<std::string> outputs() const override { return {}; }

  private:
    PrinterFault fault_;
    std::size_t after_bytes_;
    std::size_t taken_ = 0;
    std::string description_;
};

struct FaultName {
    std::string_view name;
    PrinterFault fault;
};
constexpr FaultName kFaultNames[] = {
    {"timeout", PrinterFault::time_out},
    {"fault", PrinterFault::device_fault},
    {"paper", PrinterFault::out_of_paper},
    {"unavailable", PrinterFault::not_available},
};

std::string_view fault_name(PrinterFault fault) {
    for (const auto& entry : kFaultNames)
        if (entry.fault == fault) return entry.name;
    return "fault";
}

constexpr std::string_view kSinkForms =
    "file:PATH, pdf[:PATH], lp[:QUEUE], device:PATH, none or fail:KIND[@BYTES]";

[[noreturn]] void bad_sink(std::string_view text, const std::string& why) {
    throw std::invalid_argument("printer \"" + std::string(text) + "\": " + why);
}

PrinterChoice parse_fail_sink(std::string_view whole, std::string_view rest) {
    PrinterChoice choice;
    choice.kind = PrinterChoice::Kind::fail;
    const std::size_t at = rest.find('@');
    const std::string_view kind = rest.substr(0, at);
    bool known = false;
    for (const auto& entry : kFaultNames) {
        if (entry.name == kind) {
            choice.fault = entry.fault;
            known = true;
        }
    }
    if (!known) bad_sink(whole, "the failure must be timeout, fault, paper or unavailable");
    if (at != std::string_view::npos) {
        const std::string_view count = rest.substr(at + 1);
        if (count.empty() || count.size() > 12 ||
            count.find_first_not_of("0123456789") != std::string_view::npos)
            bad_sink(whole, "after \"@\" comes the number of bytes printed before the failure");
        choice.fail_after_bytes = std::stoull(std::string(count));
    }
    return choice;
}

}  // namespace

int printer_error_number(PrinterFault fault) {
    switch (fault) {
        case PrinterFault::time_out:
            return 24;
        case PrinterFault::device_fault:
            return 25;
        case PrinterFault::out_of_paper:
            return 27;
        case PrinterFault::not_available:
            return 68;
    }
    return 25;
}

std::string printer_fault_text(PrinterFault fault) {
    switch (fault) {
        case PrinterFault::time_out:
            return "time-out";
        case PrinterFault::device_fault:
            return "device fault";
        case PrinterFault::out_of_paper:
            return "out of paper";
        case PrinterFault::not_available:
            return "device not available";
    }
    return "device fault";
}

PrinterFault printer_fault_of_errno(int error_number) {
    switch (error_number) {
        case ENOSPC:
        case EDQUOT:
            return PrinterFault::out_of_paper;
        case EAGAIN:
        case ETIMEDOUT:
        case EBUSY:
            return PrinterFault::time_out;
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case EACCES:
        case EPERM:
        case EROFS:
        case ENXIO:
        case ENODEV:
        case ENOEXEC:
        case ENAMETOOLONG:
        case ELOOP:
            return PrinterFault::not_available;
        default:
            return PrinterFault::device_fault;
    }
}

PrinterError::PrinterError(PrinterFault f, const std::string& detail)
    : std::runtime_error(printer_fault_text(f) + ": " + detail), fault(f) {}

void Printer::set_sink(std::unique_ptr<PrinterSink> sink) {
    if (sink_ && job_open_) sink_->abandon_job();
    job_open_ = false;
    sink_ = std::move(sink);
    if (sink_) sink_->set_stop_check(stop_check_);
}

void Printer::set_stop_check(std::function<void()> check) {
    stop_check_ = std::move(check);
    if (sink_) sink_->set_stop_check(stop_check_);
}

void Printer::send(std::string_view bytes) {
    if (!sink_) {
        printed_ += bytes;
        return;
    }
    std::size_t accepted = 0;
    try {
        if (!job_open_) {
            sink_->begin_job();
            job_open_ = true;
        }
        sink_->write(bytes, accepted);
        printed_ += bytes;
    } catch (const PrinterError& error) {
        printed_ += bytes.substr(0, accepted);
        if (job_open_) sink_->abandon_job();
        job_open_ = false;
        note_failure(error);
        throw;
    }
}

void Printer::end_job() {
    if (!sink_ || !job_open_) return;
    job_open_ = false;
    try {
        sink_->end_job();
    } catch (const PrinterError& error) {
        sink_->abandon_job();
        note_failure(error);
        throw;
    }
}

std::vector<std::string> Printer::finish() {
    if (!sink_) return {};
    try {
        end_job();
    } catch (const PrinterError&) {
        // Noted among the failures below.
    }
    std::vector<std::string> lines = sink_->outputs();
    lines.insert(lines.end(), failures_.begin(), failures_.end());
    sink_.reset();
    failures_.clear();
    return lines;
}

void Printer::note_failure(const PrinterError& error) {
    failures_.push_back(std::string("printer failure, ") + error.what());
}

PrinterChoice parse_printer_sink(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    const bool has_value = colon != std::string_view::npos;
    const std::string_view value = has_value ? text.substr(colon + 1) : std::string_view();
    PrinterChoice choice;
    choice.target = std::string(value);
    if (kind == "none") {
        if (has_value) bad_sink(text, "`none` takes no value");
        choice.kind = PrinterChoice::Kind::none;
    } else if (kind == "file" || kind == "device") {
        if (value.empty()) bad_sink(text, "give the path after \"" + std::string(kind) + ":\"");
        choice.kind = kind == "file" ? PrinterChoice::Kind::file : PrinterChoice::Kind::device;
    } else if (kind == "pdf") {
        if (has_value && value.empty())
            bad_sink(text, "give the path after \"pdf:\", or write just `pdf`");
        choice.kind = PrinterChoice::Kind::pdf;
    } else if (kind == "lp") {
        if (has_value && (value.empty() || value.front() == '-' ||
                          value.find_first_of(" \t\n/#") != std::string_view::npos))
            bad_sink(
                text,
                "a printer queue name has no blanks, \"/\" or \"#\" and does not start with \"-\"");
        choice.kind = PrinterChoice::Kind::lp;
    } else if (kind == "fail") {
        return parse_fail_sink(text, value);
    } else {
        bad_sink(text, "unknown printer; use " + std::string(kSinkForms));
    }
    return choice;
}

std::unique_ptr<PrinterSink> make_printer_sink(const PrinterChoice& choice,
                                               const std::filesystem::path& printout_dir) {
    using Kind = PrinterChoice::Kind;
    switch (choice.kind) {
        case Kind::file:
            return make_file_sink(choice.target);
        case Kind::pdf:
            if (choice.target.empty()) return std::make_unique<PdfSink>(printout_dir, true);
            return make_pdf_sink(choice.target);
        case Kind::lp:
            return make_lp_sink(choice.target);
        case Kind::device:
            return make_device_sink(choice.target);
        case Kind::none:
            return make_fail_sink(PrinterFault::not_available, 0, "no printer (--printer none)");
        case Kind::fail:
            return make_fail_sink(choice.fault, choice.fail_after_bytes,
                                  "test printer (fail:" + std::string(fault_name(choice.fault)) +
                                      "@" + std::to_string(choice.fail_after_bytes) + ")");
    }
    return nullptr;
}

std::filesystem::path default_printout_directory() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/')
        return std::filesystem::path(data_home) / "course" / "printouts";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::filesystem::path(home) / ".local" / "share" / "course" / "printouts";
    return std::filesystem::current_path() / "printouts";
}

std::unique_ptr<PrinterSink> make_file_sink(std::filesystem::path path) {
    return std::make_unique<StreamSink>(std::move(path), StreamSink::Mode::file, 0);
}

std::unique_ptr<PrinterSink> make_device_sink(std::filesystem::path path, int time_out_ms) {
    return std::make_unique<StreamSink>(std::move(path), StreamSink::Mode::device, time_out_ms);
}

std::unique_ptr<PrinterSink> make_pdf_sink(std::filesystem::path path_or_directory) {
    const std::string text = path_or_directory.string();
    const bool into_directory =
        text.empty() || text.back() == '/' || std::filesystem::is_directory(path_or_directory);
    return std::make_unique<PdfSink>(std::move(path_or_directory), into_directory);
}

std::unique_ptr<PrinterSink> make_lp_sink(std::string queue, std::string program) {
    return std::make_unique<LpSink>(std::move(queue), std::move(program));
}

std::unique_ptr<PrinterSink> make_fail_sink(PrinterFault fault, std::size_t after_bytes,
                                            std::string description) {
    return std::make_unique<FailSink>(fault, after_bytes, std::move(description));
}

}  // namespace pc
