// A pseudo-terminal for running the terminal front end in a test or benchmark: the front end
// gets the terminal side, and everything it writes is collected from the other side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace test_support {

class Pty {
  public:
    Pty(int rows, int columns) {
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        if (openpty(&controller_, &terminal_, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty failed");
        start_reader();
    }
    ~Pty() {
        stop_ = true;
        reader_.join();
        close(terminal_);
        close(controller_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // The terminal side, for the front end.
    int terminal_fd() const { return terminal_; }

    // Types bytes as if from the keyboard.
    void type(const std::string& bytes) {
        if (write(controller_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("writing to the pty failed");
    }
    // Waits until what was typed has reached the terminal side.
    void wait_typed() {
        for (int i = 0; i < 500; ++i) {
            int waiting = 0;
            ioctl(terminal_, FIONREAD, &waiting);
            if (waiting > 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void resize(int rows, int columns) {
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        ioctl(controller_, TIOCSWINSZ, &size);
    }

    // Everything written so far; `take` also forgets it.
    std::string output() {
        settle();
        std::lock_guard lock(mutex_);
        return output_;
    }
    std::string take() {
        settle();
        std::lock_guard lock(mutex_);
        return std::exchange(output_, {});
    }
    // Waits until the output holds `text` (or a few seconds have passed); an empty `text`
    // waits for any output.
    bool wait_for(const std::string& text) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (text.empty() ? !output_.empty() : output_.find(text) != std::string::npos)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Forks a child process that runs `child` and ends. The thread that collects the output is
    // stopped around the fork, so the child never inherits a lock (the allocator's, say) that
    // the thread held at that moment.
    template <class Child>
    pid_t fork_child(Child&& child) {
        stop_ = true;
        reader_.join();
        stop_ = false;
        const pid_t pid = fork();
        if (pid == 0) {
            child();
            _exit(0);
        }
        start_reader();
        return pid;
    }

  private:
    void start_reader() {
        reader_ = std::thread([this] { read_loop(); });
    }

    // Lets the reader catch up with everything written so far. Bytes written on the terminal
    // side reach this side through the kernel's buffers some time later, so a marker is written
    // behind them: once the marker has been collected, so has everything before it. The marker
    // is an operating-system command no front end sends, and it is taken out again.
    void settle() {
        static constexpr std::string_view marker = "\x1b]pty-settled\x07";
        if (write(terminal_, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size()))
            throw std::runtime_error("writing the settle marker to the pty failed");
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (const auto at = output_.find(marker); at != std::string::npos) {
                    output_.erase(at, marker.size());
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        throw std::runtime_error("the pty's output never caught up with the settle marker");
    }
    void read_loop() {
        char buffer[4096];
        while (!stop_) {
            pollfd fd{controller_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            const ssize_t n = read(controller_, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard lock(mutex_);
                output_.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }

    int controller_ = -1;
    int terminal_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::string output_;
};

}  // namespace test_support
