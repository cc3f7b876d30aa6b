/*
 * Passes bytes to a sink and keeps a copy of those it took in printed_. The first send after a job
 * has ended opens a new one, and job_open_ records that for the methods that close it. A
 * PrinterError is stored in failures_ as well as thrown, so finish can still report it after the
 * caller has handled it.
 */
#include "platform/pc/printer.h"

namespace pc {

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
    // Reached only by a value outside the four enumerators, which counts as a device fault here
    // and in printer_fault_text.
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

PrinterError::PrinterError(PrinterFault f, const std::string& detail)
    : std::runtime_error(printer_fault_text(f) + ": " + detail), fault(f) {}

void Printer::set_sink(std::unique_ptr<PrinterSink> sink) {
    // The old sink has to close its open job before the assignment below destroys it.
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
    // Declared outside the try so that the handler can see how far write got: if 3 of 10 bytes
    // were taken, those 3 go into printed_. When begin_job throws, it is still 0 and no job is
    // open to abandon.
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
    // Cleared before the sink is called, so that finish does not try to end a failed job a second
    // time.
    job_open_ = false;
    try {
        sink_->end_job();
    } catch (const PrinterError& error) {
        sink_->abandon_job();
        note_failure(error);
        throw;
    }
    if (!job_end_hook_) return;
    const std::vector<std::string> outputs = sink_->outputs();
    job_end_hook_(outputs.empty() ? "the print job has ended" : outputs.back());
}

std::vector<std::string> Printer::finish() {
    if (!sink_) return {};
    try {
        end_job();
    } catch (const PrinterError&) {
        // Noted among the failures below.
    }
    // The sentences must be fetched before the sink is destroyed below.
    std::vector<std::string> lines = sink_->outputs();
    lines.insert(lines.end(), failures_.begin(), failures_.end());
    sink_.reset();
    failures_.clear();
    return lines;
}

void Printer::note_failure(const PrinterError& error) {
    failures_.push_back(std::string("printer failure, ") + error.what());
}

}  // namespace pc
