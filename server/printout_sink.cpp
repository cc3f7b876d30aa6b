/*
 * Turns a print job into a PDF in a working file, then moves its bytes into storage and announces
 * the new id. begin_job picks the file and makes the inner PDF sink, write feeds that sink, and
 * end_job or abandon_job finishes it and hands over to keep. begin_job must come before write and
 * end_job, which use the inner sink it makes.
 */
#include "server/printout_sink.h"

#include <fstream>
#include <iterator>

#include "platform/printers/sinks.h"

namespace server {
namespace {

class PrintoutSink final : public pc::PrinterSink {
  public:
    PrintoutSink(Storage& storage, std::int64_t learner, std::string course,
                 std::filesystem::path work_dir, printers::PdfPrintout printout,
                 std::function<void(const std::string&, const std::string&)> announce)
        : storage_(storage),
          learner_(learner),
          course_(std::move(course)),
          work_dir_(std::move(work_dir)),
          printout_(std::move(printout)),
          announce_(std::move(announce)) {}

    ~PrintoutSink() override { remove_file(); }

    void begin_job() override {
        remove_file();
        // The random part keeps two sinks of one learner from drawing into the same file.
        file_ = work_dir_ / ("learner-" + std::to_string(learner_) + "-" + random_hex(8) + ".pdf");
        pdf_ = printers::make_pdf_sink(file_, printout_);
        pdf_->begin_job();
    }
    void write(std::string_view bytes, std::size_t& accepted) override {
        pdf_->write(bytes, accepted);
    }
    void end_job() override {
        pdf_->end_job();
        // The inner sink goes before keep reads and deletes its file; a null pdf_ also tells
        // abandon_job that no job is open.
        pdf_.reset();
        if (!keep(""))
            throw pc::PrinterError(pc::PrinterFault::device_fault,
                                   "the printout could not be drawn");
    }
    // A job cut short keeps the pages it printed, as a paper printer would.
    void abandon_job() noexcept override {
        // An exception leaving a noexcept function ends the process, and drawing, storing or
        // announcing may throw.
        try {
            if (pdf_) {
                pdf_->abandon_job();
                pdf_.reset();
                keep(" (cut short)");
            }
        } catch (...) {
            // The failure that cut the job short has been reported.
        }
        // Still set when the inner abandon_job threw, so both the sink and its file are let go
        // here.
        pdf_.reset();
        remove_file();
    }
    std::vector<std::string> outputs() const override {
        if (jobs_ == 0) return {};
        return {std::to_string(jobs_) + " printout(s) kept for the learner on the server"};
    }

  private:
    // Puts the job's PDF into the database and tells the page; false when there was none.
    bool keep(const std::string& note) {
        std::ifstream in(file_, std::ios::binary);
        // A file that cannot be opened reads as empty, so it counts as no printout, just like an
        // empty one.
        const std::string pdf((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        // The bytes are in memory by now, so the file is gone even if storing them throws.
        remove_file();
        if (pdf.empty()) return false;
        const std::string id = storage_.add_printout(learner_, course_, pdf);
        // Counted only once stored: a job that gave no PDF uses up no number in the titles.
        ++jobs_;
        if (announce_) announce_(id, "Printout " + std::to_string(jobs_) + note);
        return true;
    }

    void remove_file() noexcept {
        if (file_.empty()) return;
        // The error_code form does not throw on a file system error; a file that cannot be deleted
        // is left behind.
        std::error_code ec;
        std::filesystem::remove(file_, ec);
        file_.clear();
    }

    Storage& storage_;
    std::int64_t learner_;
    std::string course_;
    std::filesystem::path work_dir_;
    printers::PdfPrintout printout_;
    std::function<void(const std::string&, const std::string&)> announce_;
    std::unique_ptr<pc::PrinterSink> pdf_;
    std::filesystem::path file_;
    int jobs_ = 0;
};

}  // namespace

std::unique_ptr<pc::PrinterSink> make_printout_sink(
    Storage& storage, std::int64_t learner, std::string course, std::filesystem::path work_dir,
    printers::PdfPrintout printout,
    std::function<void(const std::string& id, const std::string& title)> announce) {
    return std::make_unique<PrintoutSink>(storage, learner, std::move(course), std::move(work_dir),
                                          std::move(printout), std::move(announce));
}

}  // namespace server
