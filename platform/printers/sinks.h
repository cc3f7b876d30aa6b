// The printer sinks: where the emulated PC's line printer sends its bytes on this computer.
// Each takes the bytes of a print job in order and fails with a pc::PrinterError that carries
// one of the PC's four printer failures; the bytes it took before stay printed.
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/pc/printer.h"
#include "platform/printers/paper.h"

namespace printers {

// The failure that an operating-system error number stands for (ENOSPC: out of paper,
// EAGAIN or ETIMEDOUT: time-out, a missing or refused device: not available, others: fault).
pc::PrinterFault printer_fault_of_errno(int error_number);

// The raw byte stream of the whole run, written to `path`.
std::unique_ptr<pc::PrinterSink> make_file_sink(std::filesystem::path path);
// The byte stream written to a device (or a FIFO) that already exists. `time_out_ms`: how
// long the device may refuse bytes before the job fails with a time-out.
std::unique_ptr<pc::PrinterSink> make_device_sink(std::filesystem::path path,
                                                  int time_out_ms = 30000);
// What a PDF printout says besides the printer's lines: the paper it is laid out on, and the
// course, learner and date that its footer and its document information name.
struct PdfPrintout {
    std::optional<PaperSize> paper;   // empty: the system's paper size (system_paper_size)
    std::string title;                // the course title (UTF-8); empty: "course printout"
    std::string learner;              // the learner's name (UTF-8); empty: a line to write it on
    std::optional<std::time_t> date;  // empty: the moment each job begins
};

// Each job rendered as line-printer pages (80 columns by 66 lines, form feeds as page breaks)
// into a PDF drawn with cairo, inside margins on the chosen paper with a footer below the
// printer's lines. A path that ends in "/" or is a directory gets time-stamped files; any
// other names the first job's file, and the next jobs get "-2", "-3" ... before the extension.
std::unique_ptr<pc::PrinterSink> make_pdf_sink(std::filesystem::path path_or_directory,
                                               PdfPrintout printout = {});
// Time-stamped PDF files in `directory`, which is made when it is missing.
std::unique_ptr<pc::PrinterSink> make_pdf_directory_sink(std::filesystem::path directory,
                                                         PdfPrintout printout = {});
// Each job sent raw to the CUPS queue `queue` (empty: the default printer) through
// `program`, found on PATH and started with fork and exec (no shell); normally "lp".
std::unique_ptr<pc::PrinterSink> make_lp_sink(std::string queue, std::string program = "lp");
// Takes `after_bytes` bytes, then fails with `fault`; `description` names it in the failure.
std::unique_ptr<pc::PrinterSink> make_fail_sink(pc::PrinterFault fault, std::size_t after_bytes,
                                                std::string description);

}  // namespace printers
