// The `--printer` option: which sink the line printer's bytes go to.
//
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
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pc/printer.h"
#include "platform/printers/sinks.h"

namespace printers {

// A `--printer` value taken apart.
struct PrinterChoice {
    enum class Kind { file, pdf, lp, device, none, fail };
    Kind kind = Kind::pdf;
    std::string target;                                        // path or queue; empty: the default
    pc::PrinterFault fault = pc::PrinterFault::not_available;  // fail: the failure
    std::size_t fail_after_bytes = 0;                          // fail: bytes taken before it
};

// Parses a `--printer` value; throws std::invalid_argument saying what is wrong.
PrinterChoice parse_printer_sink(std::string_view text);

// Builds the sink. `printout_dir` is where `pdf` without a path writes; `printout` is what a
// PDF printout names and the paper it is laid out on (the other sinks pass the bytes as sent).
std::unique_ptr<pc::PrinterSink> make_printer_sink(const PrinterChoice& choice,
                                                   const std::filesystem::path& printout_dir,
                                                   const PdfPrintout& printout = {});

// The learner's printout directory: $XDG_DATA_HOME/course/printouts, or
// ~/.local/share/course/printouts when XDG_DATA_HOME is not set.
std::filesystem::path default_printout_directory();

}  // namespace printers
