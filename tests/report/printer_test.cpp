// The printer of the emulated PC: the `--printer` values, each sink's byte stream and the
// failure each sink reports, PDF pages, and what the learner is told at the end of a run.
#include "platform/pc/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/pc/errors.h"
#include "platform/printers/printer_option.h"
#include "platform/printers/sinks.h"
#include "tests/support/lesson_fixture.h"

namespace {

using pc::PrinterFault;
using Kind = printers::PrinterChoice::Kind;
using test_support::TempDir;

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sends the bytes; returns the error number of the failure, or nullopt.
std::optional<int> send(pc::Printer& printer, std::string_view bytes) {
    try {
        printer.send(bytes);
        return std::nullopt;
    } catch (const pc::PrinterError& error) {
        return error.number();
    }
}

std::optional<int> end_job(pc::Printer& printer) {
    try {
        printer.end_job();
        return std::nullopt;
    } catch (const pc::PrinterError& error) {
        return error.number();
    }
}

pc::Printer printer_with(std::unique_ptr<pc::PrinterSink> sink) {
    pc::Printer printer;
    printer.set_sink(std::move(sink));
    return printer;
}

bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(PrinterSinks, ParseEveryFormAndRefuseTheRest) {
    struct Case {
        std::string text;
        bool valid;
        Kind kind = Kind::pdf;
        std::string target = {};
        PrinterFault fault = PrinterFault::not_available;
        std::size_t after = 0;
    };
    const std::vector<Case> cases = {
        {"file:/tmp/out.prn", true, Kind::file, "/tmp/out.prn"},
        {"file:relative/out.prn", true, Kind::file, "relative/out.prn"},
        {"pdf", true, Kind::pdf, ""},
        {"pdf:report.pdf", true, Kind::pdf, "report.pdf"},
        {"pdf:a:b.pdf", true, Kind::pdf, "a:b.pdf"},
        {"lp", true, Kind::lp, ""},
        {"lp:Office_2", true, Kind::lp, "Office_2"},
        {"device:/dev/usb/lp0", true, Kind::device, "/dev/usb/lp0"},
        {"none", true, Kind::none, ""},
        {"fail:timeout", true, Kind::fail, "", PrinterFault::time_out, 0},
        {"fail:fault@0", true, Kind::fail, "", PrinterFault::device_fault, 0},
        {"fail:paper@1500", true, Kind::fail, "", PrinterFault::out_of_paper, 1500},
        {"fail:unavailable@7", true, Kind::fail, "", PrinterFault::not_available, 7},
        {"file:", false},
        {"file", false},
        {"device:", false},
        {"pdf:", false},
        {"lp:", false},
        {"lp:-d", false},
        {"lp:two words", false},
        {"none:x", false},
        {"fail", false},
        {"fail:smoke", false},
        {"fail:paper@", false},
        {"fail:paper@-3", false},
        {"fail:paper@12x", false},
        {"printer", false},
        {"", false},
        {"FILE:/tmp/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        if (!c.valid) {
            EXPECT_THROW(printers::parse_printer_sink(c.text), std::invalid_argument);
            continue;
        }
        const printers::PrinterChoice choice = printers::parse_printer_sink(c.text);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.target, c.target);
        if (c.kind == Kind::fail) {
            EXPECT_EQ(choice.fault, c.fault);
            EXPECT_EQ(choice.fail_after_bytes, c.after);
        }
    }
}

TEST(PrinterSinks, FailuresCarryThePcErrorNumbers) {
    struct Case {
        std::string sink;
        int number;
    };
    for (const Case& c : {Case{"fail:timeout", 24}, Case{"fail:fault", 25}, Case{"fail:paper", 27},
                          Case{"fail:unavailable", 68}, Case{"none", 68}}) {
        pc::Printer printer = printer_with(
            printers::make_printer_sink(printers::parse_printer_sink(c.sink), "unused"));
        EXPECT_EQ(send(printer, "x"), c.number) << c.sink;
        EXPECT_EQ(printer.printed(), "") << c.sink;
    }
}

TEST(PrinterSinks, ErrnoValuesMapToTheFourFailures) {
    struct Case {
        int error_number;
        PrinterFault fault;
    };
    for (const Case& c :
         {Case{ENOSPC, PrinterFault::out_of_paper}, Case{EAGAIN, PrinterFault::time_out},
          Case{ETIMEDOUT, PrinterFault::time_out}, Case{ENOENT, PrinterFault::not_available},
          Case{EACCES, PrinterFault::not_available}, Case{ENXIO, PrinterFault::not_available},
          Case{EIO, PrinterFault::device_fault}, Case{EPIPE, PrinterFault::device_fault}})
        EXPECT_EQ(printers::printer_fault_of_errno(c.error_number), c.fault) << c.error_number;
}

TEST(Printer, ATestPrinterTakesSoManyBytesThenFailsAndKeepsFailing) {
    pc::Printer printer =
        printer_with(printers::make_fail_sink(PrinterFault::out_of_paper, 5, "test printer"));
    EXPECT_EQ(send(printer, "abc"), std::nullopt);
    EXPECT_TRUE(printer.job_in_progress());
    EXPECT_EQ(send(printer, "defgh"), 27);
    EXPECT_EQ(printer.printed(), "abcde");  // the bytes taken before the failure stay printed
    EXPECT_FALSE(printer.job_in_progress());
    EXPECT_EQ(send(printer, "i"), 27);
    const auto told = printer.finish();
    EXPECT_TRUE(mentions(told, "out of paper")) << told.size();
}

TEST(Printer, WithoutASinkItKeepsTheBytesOnly) {
    pc::Printer printer;
    printer.send("one");
    printer.end_job();
    printer.send(
        "\x1b"
        "F\f");
    EXPECT_EQ(printer.printed(),
              "one\x1b"
              "F\f");
    EXPECT_TRUE(printer.finish().empty());
}

TEST(FileSink, WritesTheRawStreamOfEveryJobOfTheRun) {
    TempDir dir;
    const auto file = dir.path() / "out.prn";
    {
        std::ofstream old(file);
        old << "from an earlier run";
    }
    const std::string first(
        "\x1b"
        "Fline\r\n\0\xff\f",
        11);
    pc::Printer printer = printer_with(printers::make_file_sink(file));
    EXPECT_EQ(send(printer, first), std::nullopt);
    EXPECT_EQ(end_job(printer), std::nullopt);
    EXPECT_EQ(send(printer, "second\f"), std::nullopt);
    EXPECT_EQ(end_job(printer), std::nullopt);
    const auto told = printer.finish();
    EXPECT_EQ(read_file(file), first + "second\f");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "raw printer output (18 bytes) written to " + file.string());
}

TEST(FileSink, AFileThatCannotBeCreatedIsAPrinterNotAvailable) {
    TempDir dir;
    pc::Printer printer =
        printer_with(printers::make_file_sink(dir.path() / "missing" / "out.prn"));
    EXPECT_EQ(send(printer, "x"), 68);
    EXPECT_EQ(printer.printed(), "");
    EXPECT_TRUE(mentions(printer.finish(), "missing/out.prn"));
}

TEST(DeviceSink, DeviceErrorsBecomePrinterFailures) {
    TempDir dir;
    pc::Printer full = printer_with(printers::make_device_sink("/dev/full"));
    EXPECT_EQ(send(full, "x"), 27);
    pc::Printer missing = printer_with(printers::make_device_sink(dir.path() / "lp0"));
    EXPECT_EQ(send(missing, "x"), 68);

    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads the FIFO: the device is not there.
    pc::Printer unread = printer_with(printers::make_device_sink(fifo, 0));
    EXPECT_EQ(send(unread, "x"), 68);

    // A reader that never reads: once the FIFO is full the device takes no more bytes.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    pc::Printer stuck = printer_with(printers::make_device_sink(fifo, 0));
    EXPECT_EQ(send(stuck, std::string(4 << 20, 'x')), 24);
    EXPECT_GT(stuck.printed().size(), 0u);
    EXPECT_LT(stuck.printed().size(), std::size_t{4 << 20});
    ::close(reader);
}

TEST(DeviceSink, AWorkingDeviceGetsTheBytes) {
    TempDir dir;
    const auto device = dir.write("device", std::string());
    pc::Printer printer = printer_with(printers::make_device_sink(device));
    EXPECT_EQ(send(printer, "to the device\f"), std::nullopt);
    EXPECT_EQ(end_job(printer), std::nullopt);
    const auto told = printer.finish();
    EXPECT_EQ(read_file(device), "to the device\f");
    EXPECT_TRUE(mentions(told, "14 bytes sent to the printer device"));
}

// A sink waiting for a printer that takes no bytes asks the stop check at least every
// kStopCheckMs; its throw ends the wait long before the printer's time-out.
void expect_a_stop_ends_the_wait(std::unique_ptr<pc::PrinterSink> sink) {
    pc::Printer printer = printer_with(std::move(sink));
    int checks = 0;
    printer.set_stop_check([&] {
        if (++checks == 3) throw pc::SessionEnded(15, "stopped");
    });
    EXPECT_THROW(printer.send(std::string(4 << 20, 'x')), pc::SessionEnded);
    EXPECT_EQ(checks, 3);
}

TEST(DeviceSink, AStopEndsTheWaitForADeviceThatTakesNoBytes) {
    TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    expect_a_stop_ends_the_wait(printers::make_device_sink(fifo, 20000));
    ::close(reader);
}

TEST(LpSink, AStopEndsTheWaitForASpoolerThatTakesNoBytes) {
    TempDir dir;
    const auto lp = dir.write("lp", "#!/bin/sh\nsleep 2\n");  // reads nothing, then goes away
    std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
    expect_a_stop_ends_the_wait(printers::make_lp_sink("", lp.string()));
}

// A stand-in for CUPS's `lp`: records its arguments and the job, then answers as lp does.
std::filesystem::path fake_lp(const TempDir& dir, const std::string& name,
                              const std::string& answer, int status) {
    const auto program = dir.write(name,
                                   "#!/bin/sh\n"
                                   "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                                   "cat > \"$0.data\"\n"
                                   "echo \"" +
                                       answer +
                                       "\"\n"
                                       "exit " +
                                       std::to_string(status) + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

TEST(LpSink, SendsEachJobRawToTheQueueWithoutAShell) {
    TempDir dir;
    const auto lp = fake_lp(dir, "lp", "request id is Office-7 (1 file(s))", 0);
    pc::Printer printer = printer_with(printers::make_lp_sink("Office", lp.string()));
    EXPECT_EQ(send(printer, "page one\r\n"), std::nullopt);
    EXPECT_EQ(send(printer, "\f"), std::nullopt);
    EXPECT_EQ(end_job(printer), std::nullopt);
    EXPECT_EQ(read_file(lp.string() + ".data"), "page one\r\n\f");
    EXPECT_EQ(read_file(lp.string() + ".args"), "-o\nraw\n-t\ncourse printout\n-d\nOffice\n");
    const auto told = printer.finish();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("the printer queue Office"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("request id is Office-7"), std::string::npos) << told[0];
}

TEST(LpSink, TheDefaultQueueIsLeftToCups) {
    TempDir dir;
    const auto lp = fake_lp(dir, "lp", "request id is default-1", 0);
    pc::Printer printer = printer_with(printers::make_lp_sink("", lp.string()));
    EXPECT_EQ(send(printer, "x"), std::nullopt);
    EXPECT_EQ(end_job(printer), std::nullopt);
    EXPECT_EQ(read_file(lp.string() + ".args"), "-o\nraw\n-t\ncourse printout\n");
}

TEST(LpSink, AJobThatLpRefusesOrAMissingLpIsAPrinterNotAvailable) {
    TempDir dir;
    const auto lp = fake_lp(dir, "lp", "lp: The printer or class does not exist.", 1);
    pc::Printer refused = printer_with(printers::make_lp_sink("Nowhere", lp.string()));
    EXPECT_EQ(send(refused, "x"), std::nullopt);
    EXPECT_EQ(end_job(refused), 68);
    EXPECT_TRUE(mentions(refused.finish(), "The printer or class does not exist."));

    pc::Printer missing =
        printer_with(printers::make_lp_sink("", (dir.path() / "no-such-lp").string()));
    EXPECT_EQ(send(missing, "x"), 68);
    EXPECT_EQ(missing.printed(), "");
}

// Page objects of a PDF ("/Type /Page", not the "/Type /Pages" of the page tree).
int page_count(const std::string& pdf) {
    int pages = 0;
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
    return pages;
}

std::string lines_of_text(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "line " + std::to_string(i + 1) + "\r\n";
    return out;
}

TEST(PdfSink, FormFeedsAnd66LinesMakeThePages) {
    struct Case {
        std::string name;
        std::string bytes;
        int pages;
    };
    const std::vector<Case> cases = {
        {"one line", "hello\r\n", 1},
        {"form feed at the end", "hello\r\n\f", 1},
        {"two form feeds",
         "cover\f\x1b"
         "Fbody\r\n\f",
         2},
        {"an empty page between form feeds", "a\f\fb", 3},
        {"66 lines fill a page", lines_of_text(66), 1},
        {"the 67th line starts a new page", lines_of_text(67), 2},
        {"a line longer than 80 columns goes on", std::string(200, 'x'), 1},
        {"code page 437 box characters", "\xc9\xcd\xbb\r\n\xc8\xcd\xbc\f", 1},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        const auto file = dir.path() / ("case" + std::to_string(++n) + ".pdf");
        pc::Printer printer = printer_with(printers::make_pdf_sink(file));
        EXPECT_EQ(send(printer, c.bytes), std::nullopt) << c.name;
        EXPECT_EQ(end_job(printer), std::nullopt) << c.name;
        const std::string pdf = read_file(file);
        EXPECT_EQ(pdf.substr(0, 5), "%PDF-") << c.name;
        EXPECT_EQ(page_count(pdf), c.pages) << c.name;
        EXPECT_TRUE(mentions(printer.finish(), "written to " + file.string())) << c.name;
    }
}

TEST(PdfSink, EachJobGetsItsOwnFile) {
    TempDir dir;
    pc::Printer printer = printer_with(printers::make_pdf_sink(dir.path() / "report.pdf"));
    for (int job = 0; job < 2; ++job) {
        EXPECT_EQ(send(printer, "job\f"), std::nullopt);
        EXPECT_EQ(end_job(printer), std::nullopt);
    }
    const auto told = printer.finish();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], "printout (1 page) written to " + (dir.path() / "report.pdf").string());
    EXPECT_EQ(told[1], "printout (1 page) written to " + (dir.path() / "report-2.pdf").string());
    EXPECT_EQ(page_count(read_file(dir.path() / "report-2.pdf")), 1);
}

TEST(PdfSink, ADirectoryGetsTimeStampedPrintoutsAndIsCreatedWhenNeeded) {
    TempDir dir;
    const auto printouts = dir.path() / "share" / "course" / "printouts";
    pc::Printer printer =
        printer_with(printers::make_printer_sink(printers::parse_printer_sink("pdf"), printouts));
    EXPECT_EQ(send(printer, "a\f"), std::nullopt);
    EXPECT_EQ(end_job(printer), std::nullopt);
    EXPECT_EQ(send(printer, "b\f"), std::nullopt);
    EXPECT_EQ(end_job(printer), std::nullopt);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(printouts))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) {
        EXPECT_EQ(name.rfind("printout-", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".pdf") << name;
    }
}

TEST(PdfSink, APrintoutThatCannotBeWrittenIsAPrinterNotAvailable) {
    TempDir dir;
    pc::Printer printer =
        printer_with(printers::make_pdf_sink(dir.path() / "missing" / "report.pdf"));
    EXPECT_EQ(send(printer, "x"), 68);
    const auto told = printer.finish();
    EXPECT_FALSE(mentions(told, "written to"));
    EXPECT_TRUE(mentions(told, "device not available"));
}

TEST(PrintoutDirectory, FollowsXdgDataHome) {
    const char* old_data = std::getenv("XDG_DATA_HOME");
    const std::string saved = old_data ? old_data : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(printers::default_printout_directory(),
              std::filesystem::path("/data/home/course/printouts"));
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    ::setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/home/learner", 1);
    EXPECT_EQ(
        printers::default_printout_directory(),
        std::filesystem::path(std::getenv("HOME")) / ".local" / "share" / "course" / "printouts");
    if (old_data)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
