// The line printer on the PC's first parallel port: a byte stream into a sink, and the four
// failures that a PC printer reports. The sinks that take the bytes on this computer (a file,
// PDF pages, the `lp` spooler, a device) and the `--printer` option that chooses one are in
// platform/printers; the PC knows only the interface below.
//
// A print job begins with the first byte sent after the last job ended and ends with
// end_job() (the report program ends it after its final form feed). A sink that cannot be
// opened, or that fails while it takes the bytes, stops the job with a PrinterError; the
// bytes that it took before stay printed.
#pragma once

#include <cstddef>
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
    // Called when a print job has ended well, with where it went (the sink's sentence for it).
    void set_job_end_hook(std::function<void(const std::string&)> hook) {
        job_end_hook_ = std::move(hook);
    }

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
    std::function<void(const std::string&)> job_end_hook_;
};

}  // namespace pc
