// pdf: each job becomes a PDF of line-printer pages, drawn with cairo.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/pc/cp437.h"
#include "platform/printers/line_printer_paper.h"
#include "platform/printers/sink_io.h"
#include "platform/printers/sinks.h"

namespace printers {
namespace {

using pc::PrinterError;
using pc::PrinterFault;
using pc::PrinterSink;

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
            pc::append_utf8(utf8, glyph.code_point);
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

}  // namespace

std::unique_ptr<PrinterSink> make_pdf_sink(std::filesystem::path path_or_directory) {
    const std::string text = path_or_directory.string();
    const bool into_directory =
        text.empty() || text.back() == '/' || std::filesystem::is_directory(path_or_directory);
    return std::make_unique<PdfSink>(std::move(path_or_directory), into_directory);
}

std::unique_ptr<PrinterSink> make_pdf_directory_sink(std::filesystem::path directory) {
    return std::make_unique<PdfSink>(std::move(directory), true);
}

}  // namespace printers
