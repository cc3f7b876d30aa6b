// file: and device: a byte stream written straight to a file descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/printers/sink_io.h"
#include "platform/printers/sinks.h"

namespace printers {
namespace {

using pc::PrinterError;
using pc::PrinterFault;
using pc::PrinterSink;

// The descriptor stays open from one job to the next, and -1 means closed. A failure closes it
// before throwing, so the next begin_job opens the path again, while written_ keeps counting
// across the reopening.
class StreamSink final : public PrinterSink {
  public:
    enum class Mode { file, device };
    StreamSink(std::filesystem::path path, Mode mode, int time_out_ms)
        : path_(std::move(path)), mode_(mode), time_out_ms_(time_out_ms) {}
    ~StreamSink() override { close_fd(fd_); }

    void begin_job() override {
        if (fd_ >= 0) return;
        int flags = O_WRONLY | O_CLOEXEC;
        // The first successful open truncates the file; a reopening after a failure appends, so
        // what the run printed earlier is kept. For a device, O_NONBLOCK makes a full one return
        // EAGAIN instead of blocking, which leaves the time-out to wait_until_writable, and
        // O_NOCTTY keeps a terminal from becoming the controlling one.
        if (mode_ == Mode::file)
            flags |= O_CREAT | (opened_before_ ? O_APPEND : O_TRUNC);
        else
            flags |= O_NOCTTY | O_NONBLOCK;
        fd_ = ::open(path_.c_str(), flags, 0644);
        if (fd_ < 0) fail(errno, "cannot open ");
        opened_before_ = true;
    }

    void write(std::string_view bytes, std::size_t& accepted) override {
        while (!bytes.empty()) {
            const ssize_t n = write_without_sigpipe(fd_, bytes.data(), bytes.size());
            if (n > 0) {
                // Counted after each partial write, so accepted is already right when a later pass
                // throws. If 60 of 100 bytes are taken, the next pass offers the other 40.
                accepted += static_cast<std::size_t>(n);
                written_ += static_cast<std::size_t>(n);
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                wait_until_writable();
            } else {
                // A write that returns 0 sets no errno, so it is reported as EIO and ends the loop
                // instead of repeating.
                fail(n < 0 ? errno : EIO, "cannot write to ");
            }
        }
    }

    std::vector<std::string> outputs() const override {
        if (written_ == 0) return {};
        if (mode_ == Mode::file)
            return {"raw printer output (" + byte_count(written_) + ") written to " +
                    path_.string()};
        return {byte_count(written_) + " sent to the printer device " + path_.string()};
    }

  private:
    // The device is busy: give it the time-out to take bytes again, looking in between
    // whether the run is being stopped, which never waits for the time-out.
    void wait_until_writable() {
        const int error = wait_writable(fd_, time_out_ms_, [this] { check_stop(); });
        if (error == ETIMEDOUT) {
            close_fd(fd_);
            throw PrinterError(PrinterFault::time_out, path_.string() + " took no bytes for " +
                                                           std::to_string(time_out_ms_) + " ms");
        }
        if (error != 0) fail(error, "cannot wait for ");
    }

    [[noreturn]] void fail(int error_number, const std::string& what) {
        // The error number was passed by value, so a change of errno in close cannot alter the
        // reported cause.
        close_fd(fd_);
        throw PrinterError(printer_fault_of_errno(error_number),
                           what + path_.string() + ": " + system_error_text(error_number));
    }

    std::filesystem::path path_;
    Mode mode_;
    int time_out_ms_;
    int fd_ = -1;
    bool opened_before_ = false;
    std::size_t written_ = 0;
};

}  // namespace

std::unique_ptr<PrinterSink> make_file_sink(std::filesystem::path path) {
    // With a time-out of 0, a file that answered EAGAIN would fail after a single check_stop call.
    return std::make_unique<StreamSink>(std::move(path), StreamSink::Mode::file, 0);
}

std::unique_ptr<PrinterSink> make_device_sink(std::filesystem::path path, int time_out_ms) {
    return std::make_unique<StreamSink>(std::move(path), StreamSink::Mode::device, time_out_ms);
}

}  // namespace printers
