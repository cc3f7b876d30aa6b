// pdf: each job becomes a PDF of line-printer pages, drawn with cairo.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>

#include "platform/pc/cp437.h"
#include "platform/pc/shown_text.h"
#include "platform/printers/line_printer_paper.h"
#include "platform/printers/sink_io.h"
#include "platform/printers/sinks.h"

namespace printers {
namespace {

using pc::PrinterError;
using pc::PrinterFault;
using pc::PrinterSink;

// The printer's page: 80 columns by 66 lines, 8 by 11 inches at 10 characters and 6 lines to
// the inch, drawn in points of 1/72 inch and then scaled onto the paper.
constexpr double kColumnPt = 7.2;
constexpr double kLinePt = 12;
constexpr double kPrinterWidthPt = LinePrinterPaper::kColumns * kColumnPt;
constexpr double kPrinterHeightPt = LinePrinterPaper::kLines * kLinePt;

// Half an inch of clear paper on every side, the footer's band between the printer's lines and
// the bottom margin, and the footer's type size; all shrink on paper smaller than 400 points.
constexpr double kMarginPt = 36;
constexpr double kFooterBandPt = 22;
constexpr double kFooterTypePt = 8;
constexpr double kSmallPaperPt = 400;

// Where the printer's page goes on the paper: scaled to fit inside the margins above the
// footer, at the top margin and centred across.
struct PageLayout {
    double scale = 1;
    double left = 0, top = 0;  // the printer's page's top left corner on the paper
    double width = 0;          // the printer's page's width on the paper
    double footer_bottom = 0;  // the lowest point the footer's letters reach
    double footer_type = kFooterTypePt;
};

PageLayout layout_for(const PaperSize& paper) {
    const double shrink = std::min(1.0, std::min(paper.width_pt, paper.height_pt) / kSmallPaperPt);
    const double margin = kMarginPt * shrink;
    const double usable_width = paper.width_pt - 2 * margin;
    const double usable_height = paper.height_pt - 2 * margin - kFooterBandPt * shrink;
    PageLayout layout;
    layout.scale =
        std::max(0.01, std::min(usable_width / kPrinterWidthPt, usable_height / kPrinterHeightPt));
    layout.width = kPrinterWidthPt * layout.scale;
    layout.left = (paper.width_pt - layout.width) / 2;
    layout.top = margin;
    layout.footer_bottom = paper.height_pt - margin;
    layout.footer_type = kFooterTypePt * shrink;
    return layout;
}

// The printout's typefaces: DejaVu Sans Mono for the printer's lines and DejaVu Sans for the
// footer (fonts-dejavu-core), read straight from their files so that every printout looks the
// same. Loaded once and kept while the program runs; when a file is missing, fontconfig's
// choice for the name stands in.
struct PrintoutFonts {
    cairo_font_face_t* regular = nullptr;
    cairo_font_face_t* bold = nullptr;
    cairo_font_face_t* footer = nullptr;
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
        loaded.footer = load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        return loaded;
    }();
    return fonts;
}

// "2026-12-24" in local time.
std::string day_text(const std::tm& local) {
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// "2026-12-24T16:39:09+01:00": the form that PDF document information takes from cairo.
std::string iso_date_time(const std::tm& local) {
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char zone[8];
    std::strftime(zone, sizeof zone, "%z", &local);
    std::string out = text;
    const std::string offset = zone;
    if (offset.size() == 5) out += offset.substr(0, 3) + ":" + offset.substr(3);
    return out;
}

// What one job's pages name, worked out when the job begins.
struct PrintoutNames {
    std::string title;    // the course title, or "course printout"
    std::string learner;  // the learner's name; empty when not named
    std::string day;      // "2026-12-24"
    std::string date_time;
};

PrintoutNames names_for(const PdfPrintout& printout) {
    PrintoutNames names;
    // The names come from the course script and the command line (or a signed-in learner):
    // control characters and bytes that are not UTF-8 are written out, never drawn.
    names.title = printout.title.empty() ? "course printout" : pc::shown_utf8(printout.title);
    names.learner = pc::shown_utf8(printout.learner);
    const std::time_t when = printout.date.value_or(std::time(nullptr));
    std::tm local{};
    localtime_r(&when, &local);
    names.day = day_text(local);
    names.date_time = iso_date_time(local);
    return names;
}

class PdfDocument {
  public:
    PdfDocument(const std::filesystem::path& path, const PaperSize& paper, PrintoutNames names)
        : path_(path), layout_(layout_for(paper)), names_(std::move(names)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) fail(errno, "cannot create ");
        surface_ = cairo_pdf_surface_create_for_stream(&PdfDocument::write_out, this,
                                                       paper.width_pt, paper.height_pt);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, names_.title.c_str());
        if (!names_.learner.empty())
            cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_AUTHOR,
                                           names_.learner.c_str());
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_SUBJECT,
                                       ("printout of " + names_.title).c_str());
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "course");
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE,
                                       names_.date_time.c_str());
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
        ++pages_;
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_save(cr_);
        cairo_translate(cr_, layout_.left, layout_.top);
        cairo_scale(cr_, layout_.scale, layout_.scale);
        font_ready_ = false;
        for (const Glyph& glyph : page) {
            select_font(glyph.bold);
            std::string utf8;
            pc::append_utf8(utf8, glyph.code_point);
            cairo_move_to(cr_, glyph.column * kColumnPt, glyph.line * kLinePt + baseline_);
            cairo_show_text(cr_, utf8.c_str());
        }
        cairo_restore(cr_);
        draw_footer();
        cairo_show_page(cr_);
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

    // Below the printer's lines, across their width: the course title on the left, the
    // learner's name in the middle (or a line to write it on), the date and the page number on
    // the right. Type that would not fit is made smaller until it does.
    void draw_footer() {
        const std::string learner =
            names_.learner.empty() ? "Learner: ____________________" : names_.learner;
        const std::string right = names_.day + "  \u00b7  page " + std::to_string(pages_);
        if (printout_fonts().footer)
            cairo_set_font_face(cr_, printout_fonts().footer);
        else
            cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                   CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, layout_.footer_type);
        const double gap = layout_.footer_type * 2;
        const double needed = advance(names_.title) + advance(learner) + advance(right) + 2 * gap;
        if (needed > layout_.width)
            cairo_set_font_size(cr_, layout_.footer_type * layout_.width / needed);
        cairo_font_extents_t font;
        cairo_font_extents(cr_, &font);
        const double baseline = layout_.footer_bottom - font.descent;
        const double left = layout_.left, right_edge = layout_.left + layout_.width;
        const double centred = left + (layout_.width - advance(learner)) / 2;
        const double middle =
            std::max(left + advance(names_.title) + gap,
                     std::min(centred, right_edge - advance(right) - gap - advance(learner)));
        show_at(names_.title, left, baseline);
        show_at(learner, middle, baseline);
        show_at(right, right_edge - advance(right), baseline);
    }

    double advance(const std::string& text) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, text.c_str(), &extents);
        return extents.x_advance;
    }

    void show_at(const std::string& text, double x, double baseline) {
        cairo_move_to(cr_, x, baseline);
        cairo_show_text(cr_, text.c_str());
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
    PageLayout layout_;
    PrintoutNames names_;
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
    PdfSink(std::filesystem::path target, bool into_directory, PdfPrintout printout)
        : target_(std::move(target)),
          into_directory_(into_directory),
          printout_(std::move(printout)) {}

    void begin_job() override {
        const std::filesystem::path path = next_job_path();
        paper_ = LinePrinterPaper();
        if (!paper_size_) paper_size_ = printout_.paper ? *printout_.paper : system_paper_size();
        document_ = std::make_unique<PdfDocument>(path, *paper_size_, names_for(printout_));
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

    // Where the printouts went, and what stood in for a paper size the system names but
    // libpaper does not know.
    std::vector<std::string> outputs() const override {
        std::vector<std::string> told = outputs_;
        if (paper_size_ && !paper_size_->note.empty() && !told.empty())
            told.push_back(paper_size_->note);
        return told;
    }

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
    PdfPrintout printout_;
    std::optional<PaperSize> paper_size_;  // found at the first job, kept for the run
    int jobs_ = 0;
    LinePrinterPaper paper_;
    std::unique_ptr<PdfDocument> document_;
    std::vector<std::string> outputs_;
};

}  // namespace

std::unique_ptr<PrinterSink> make_pdf_sink(std::filesystem::path path_or_directory,
                                           PdfPrintout printout) {
    const std::string text = path_or_directory.string();
    const bool into_directory =
        text.empty() || text.back() == '/' || std::filesystem::is_directory(path_or_directory);
    return std::make_unique<PdfSink>(std::move(path_or_directory), into_directory,
                                     std::move(printout));
}

std::unique_ptr<PrinterSink> make_pdf_directory_sink(std::filesystem::path directory,
                                                     PdfPrintout printout) {
    return std::make_unique<PdfSink>(std::move(directory), true, std::move(printout));
}

}  // namespace printers
