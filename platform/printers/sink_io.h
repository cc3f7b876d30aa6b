// What the printer sinks share: system calls that a sink makes on a file, pipe or device,
// and the words of their messages.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace printers {

// The operating system's text for an error number.
std::string system_error_text(int error_number);

// Writes to a pipe, FIFO or device without letting a reader that went away kill the
// program with SIGPIPE: the signal is blocked for the write and a pending one taken back.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size);

// Waits until `fd` takes bytes again: 0 when it does, ETIMEDOUT after `time_out_ms` (-1: no
// limit), or the errno of a failing wait. `check_stop` is called at least every
// PrinterSink::kStopCheckMs and may throw to end the wait.
int wait_writable(int fd, int time_out_ms, const std::function<void()>& check_stop);

// Closes `fd` when it is open and marks it closed.
void close_fd(int& fd);

// "1 byte", "2 bytes".
std::string byte_count(std::size_t n);

}  // namespace printers
