// The line printer on the PC's first parallel port: a byte stream into a sink that the user
// chooses, and the four failures that a PC printer reports.
//
// Sinks (the `--printer` option):
//   file:PATH          the raw byte stream of the whole run, written to PATH
//   pdf[:PATH]         the printout rendered as line-printer pages (80 columns by 66 lines, form
//                      feeds as page breaks); one PDF per print job: PATH for the first, PATH with
//                      "-2", "-3" ... before the extension for the next; a PATH that is a directory
//                      (or ends in "/") and plain `pdf` give time-stamped files in that directory
//   lp[:QUEUE]         each print job sent raw to the CUPS queue through the `lp` program
//   device:PATH        the byte stream written to a device (or a FIFO) that already exists
//   none               no printer: every job fails as "not available"
//   fail:KIND[@BYTES]  for tests: takes BYTES bytes (default 0), then fails with KIND, one of
//                      timeout, fault, paper, unavailable
//
// A print job begins with the first byte sent after the last job ended and ends with
// end_job() (the report program ends it after its final form feed). A sink that cannot be
// opened, or that fails while it takes the bytes, stops the job with a PrinterError; the
// bytes that it took before stay printed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

enum class PrinterFault { time_out, device_fault, out_of_paper, not_available };

// The PC's error number of a printer failure: 24 time-out, 25 device fault, 27 out of paper,
// 68 device not available.
int printer_error_number(PrinterFault fault);
// "time-out", "device fault", "out of paper", "device not available".
std::string printer_fault_text(PrinterFault fault);
// The failure that an operating-system error number stands for (ENOSPC: out of paper,
// EAGAIN or ETIMEDOUT: time-out, a missing or refused device: not available, others: fault).
PrinterFault printer_fault_of_errno(int error_number);

// The printer stopped taking bytes. `what()` says which sink failed and why.
struct PrinterError : std::runtime_error {
    PrinterError(PrinterFault fault, const std::string& detail);
    PrinterFault fault;
    int number() const { return printer_error_number(fault); }
};

// Where the printer's bytes go.
class PrinterSink {
  public:
    virtual ~PrinterSink() = default;
    // Before the first byte of a job (opens the file, starts the spooler); may throw PrinterError.
    virtual void begin_job() {}
    // Takes the bytes in order, adding each one it takes to `accepted`; throws PrinterError
    // when it stops taking them.
    virtual void write(std::string_view bytes, std::size_t& accepted) = 0;
    // Ends a job whose bytes were all taken (hands it to the spooler, completes the file);
    // may throw PrinterError.
    virtual void end_job() {}
    // Ends a job that a failure cut short, keeping what was taken; never throws.
    virtual void abandon_job() noexcept {}
    // Where the printouts of this run went, one sentence each (for the end of the run).
    virtual std::vector<std::string> outputs() const = 0;

    // Called at least every `kStopCheckMs` while the sink waits for a printer that takes no
    // bytes; it throws to end the wait when the run is being stopped.
    void set_stop_check(std::function<void()> check) { stop_check_ = std::move(check); }
    static constexpr int kStopCheckMs = 100;

  protected:
    void check_stop() const {
        if (stop_check_) stop_check_();
    }

  private:
    std::function<void()> stop_check_;
};

class Printer {
  public:
    // Without a sink the printer takes every byte and keeps it only in `printed()`.
    Printer() = default;
    void set_sink(std::unique_ptr<PrinterSink> sink);
    // What a sink that waits for the printer calls to learn that the run is being stopped (it
    // throws then); given to every sink this printer gets.
    void set_stop_check(std::function<void()> check);

    // Sends bytes to the printer; throws PrinterError when the printer fails.
    void send(std::string_view bytes);
    // Ends the print job in progress, if any; throws PrinterError when that fails.
    void end_job();
    bool job_in_progress() const { return job_open_; }

    // Every byte that the printer took in this run, in order.
    const std::string& printed() const { return printed_; }

    // Ends the run: completes a job left in progress and closes the sink. Returns what the
    // learner should be told: where the printouts went and which jobs failed.
    std::vector<std::string> finish();

  private:
    void note_failure(const PrinterError& error);

    std::unique_ptr<PrinterSink> sink_;
    std::function<void()> stop_check_;
    bool job_open_ = false;
    std::string printed_;
    std::vector<std::string> failures_;
};

// A `--printer` value taken apart.
struct PrinterChoice {
    enum class Kind { file, pdf, lp, device, none, fail };
    Kind kind = Kind::pdf;
    std::string target;                                // path or queue; empty: the default
    PrinterFault fault = PrinterFault::not_available;  // fail: the failure
    std::size_t fail_after_bytes = 0;                  // fail: bytes taken before it
};

// Parses a `--printer` value; throws std::invalid_argument saying what is wrong.
PrinterChoice parse_printer_sink(std::string_view text);

// Builds the sink. `printout_dir` is where `pdf` without a path writes.
std::unique_ptr<PrinterSink> make_printer_sink(const PrinterChoice& choice,
                                               const std::filesystem::path& printout_dir);

// The learner's printout directory: $XDG_DATA_HOME/course/printouts, or
// ~/.local/share/course/printouts when XDG_DATA_HOME is not set.
std::filesystem::path default_printout_directory();

// Sinks built directly (tests set their details).
std::unique_ptr<PrinterSink> make_file_sink(std::filesystem::path path);
// `time_out_ms`: how long a device may refuse bytes before the job fails with a time-out.
std::unique_ptr<PrinterSink> make_device_sink(std::filesystem::path path, int time_out_ms = 30000);
// A path that ends in "/" or is a directory gets time-stamped files; any other names the file.
std::unique_ptr<PrinterSink> make_pdf_sink(std::filesystem::path path_or_directory);
// `program`: the spooler command (found on PATH), normally "lp".
std::unique_ptr<PrinterSink> make_lp_sink(std::string queue, std::string program = "lp");
std::unique_ptr<PrinterSink> make_fail_sink(PrinterFault fault, std::size_t after_bytes,
                                            std::string description);

}  // namespace pc
