/*
 * Wraps the system calls that can stall, raise a signal or lose errno, and turns error numbers
 * into printer faults. A stream sink writes first, calls wait_writable when the write gives
 * EAGAIN, and then writes again. No function here keeps state between calls.
 */
#include "platform/printers/sink_io.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/printers/sinks.h"

namespace printers {

using pc::PrinterFault;
using pc::PrinterSink;

std::string system_error_text(int error_number) { return std::strerror(error_number); }

ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipe_signal, old_mask;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    const ssize_t written = ::write(fd, data, size);
    // The signal calls below may change errno, so the write's own value is kept and put back last;
    // callers choose between retry, wait and failure by it.
    const int saved_errno = errno;
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
        int taken = 0;
        sigwait(&pipe_signal, &taken);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = saved_errno;
    return written;
}

int wait_writable(int fd, int time_out_ms, const std::function<void()>& check_stop) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(time_out_ms, 0));
    pollfd entry{fd, POLLOUT, 0};
    for (;;) {
        check_stop();
        long slice = PrinterSink::kStopCheckMs;
        if (time_out_ms >= 0) {
            // Rounded up so that 0.4 ms left counts as 1 ms and the time-out is not reported
            // before the deadline.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return ETIMEDOUT;
            slice = std::min<long>(slice, left);
        }
        const int ready = ::poll(&entry, 1, static_cast<int>(slice));
        // An error or hang-up on the descriptor also makes poll return more than 0, so the
        // caller's next write is what reports it.
        if (ready > 0) return 0;
        if (ready < 0 && errno != EINTR) return errno;
    }
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string byte_count(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

PrinterFault printer_fault_of_errno(int error_number) {
    switch (error_number) {
        case ENOSPC:
        case EDQUOT:
            return PrinterFault::out_of_paper;
        case EAGAIN:
        case ETIMEDOUT:
        case EBUSY:
            return PrinterFault::time_out;
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case EACCES:
        case EPERM:
        case EROFS:
        case ENXIO:
        case ENODEV:
        case ENOEXEC:
        case ENAMETOOLONG:
        case ELOOP:
            return PrinterFault::not_available;
        default:
            return PrinterFault::device_fault;
    }
}

}  // namespace printers
