/*
 * Turns the text of a printer option into a PrinterChoice, and a PrinterChoice into the sink that
 * carries it out. Parsing splits the text at its first colon, checks the value by the rules of its
 * kind and throws std::invalid_argument, quoting the whole text, when it does not fit. Building
 * the sink then relies on those checks and on an empty target meaning the default place. One table
 * of fault names serves both reading the option and describing the test printer.
 */
#include "platform/printers/printer_option.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/printers/sinks.h"

namespace printers {
namespace {

using pc::PrinterFault;
using pc::PrinterSink;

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
    // Stands in for a fault that has no entry in the table.
    return "fault";
}

constexpr std::string_view kSinkForms =
    "file:PATH, pdf[:PATH], lp[:QUEUE], device:PATH, none or fail:KIND[@BYTES]";

[[noreturn]] void bad_sink(std::string_view text, const std::string& why) {
    throw std::invalid_argument("printer \"" + std::string(text) + "\": " + why);
}

// Reads KIND[@BYTES]: "paper@200" gives out_of_paper with fail_after_bytes 200. Without "@",
// substr takes the whole text as the kind and the count keeps its default.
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
        // At most 12 digits are let through, so the largest count is 999999999999, which
        // std::stoull can hold without overflowing. Signs and blanks are refused here, though
        // stoull would take them.
        const std::string_view count = rest.substr(at + 1);
        if (count.empty() || count.size() > 12 ||
            count.find_first_not_of("0123456789") != std::string_view::npos)
            bad_sink(whole, "after \"@\" comes the number of bytes printed before the failure");
        choice.fail_after_bytes = std::stoull(std::string(count));
    }
    return choice;
}

}  // namespace

PrinterChoice parse_printer_sink(std::string_view text) {
    // Only the first colon separates, so "file:a:b" has the kind "file" and the path "a:b". With
    // no colon the whole text is the kind.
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
        // Refuses both "file" and "file:", since neither names a path.
        if (value.empty()) bad_sink(text, "give the path after \"" + std::string(kind) + ":\"");
        choice.kind = kind == "file" ? PrinterChoice::Kind::file : PrinterChoice::Kind::device;
    } else if (kind == "pdf") {
        // Plain "pdf" is accepted and leaves the target empty, which make_printer_sink takes as
        // the printout directory; "pdf:" is refused as an unfinished path.
        if (has_value && value.empty())
            bad_sink(text, "give the path after \"pdf:\", or write just `pdf`");
        choice.kind = PrinterChoice::Kind::pdf;
    } else if (kind == "lp") {
        // The name later becomes an argument of the lp program, where a leading "-" could be read
        // as an option. Plain "lp" leaves the target empty, meaning the default printer.
        if (has_value && (value.empty() || value.front() == '-' ||
                          value.find_first_of(" \t\n/#") != std::string_view::npos))
            bad_sink(
                text,
                "a printer queue name has no blanks, \"/\" or \"#\" and does not start with \"-\"");
        choice.kind = PrinterChoice::Kind::lp;
    } else if (kind == "fail") {
        return parse_fail_sink(text, value);
    } else {
        // bad_sink never returns, so the return below is reached only with a kind that was
        // recognised.
        bad_sink(text, "unknown printer; use " + std::string(kSinkForms));
    }
    return choice;
}

std::unique_ptr<PrinterSink> make_printer_sink(const PrinterChoice& choice,
                                               const std::filesystem::path& printout_dir,
                                               const PdfPrintout& printout) {
    using Kind = PrinterChoice::Kind;
    switch (choice.kind) {
        case Kind::file:
            return make_file_sink(choice.target);
        case Kind::pdf:
            if (choice.target.empty()) return make_pdf_directory_sink(printout_dir, printout);
            return make_pdf_sink(choice.target, printout);
        case Kind::lp:
            return make_lp_sink(choice.target);
        case Kind::device:
            return make_device_sink(choice.target);
        case Kind::none:
            // Having no printer is expressed as a failing sink with a count of 0, so callers get a
            // sink object here too, not a null pointer.
            return make_fail_sink(PrinterFault::not_available, 0, "no printer (--printer none)");
        case Kind::fail:
            // The label repeats the option in full, such as "test printer (fail:paper@200)", with
            // the count shown even when the option left it out.
            return make_fail_sink(choice.fault, choice.fail_after_bytes,
                                  "test printer (fail:" + std::string(fault_name(choice.fault)) +
                                      "@" + std::to_string(choice.fail_after_bytes) + ")");
    }
    return nullptr;
}

// Only works out the path and creates nothing. XDG_DATA_HOME wins if it is absolute, then a
// non-empty HOME, then the current directory: with HOME=/home/u and no XDG_DATA_HOME the result is
// /home/u/.local/share/course/printouts.
std::filesystem::path default_printout_directory() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // The XDG rules say that a relative path here is to be ignored, so it falls through to HOME.
    if (data_home && data_home[0] == '/')
        return std::filesystem::path(data_home) / "course" / "printouts";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::filesystem::path(home) / ".local" / "share" / "course" / "printouts";
    return std::filesystem::current_path() / "printouts";
}

}  // namespace printers
