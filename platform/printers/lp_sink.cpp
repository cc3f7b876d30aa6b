// lp: each job goes raw to a CUPS queue through the `lp` program, started with fork and exec
// and an argument vector (no shell). Its messages are collected for the learner.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/printers/sink_io.h"
#include "platform/printers/sinks.h"

namespace printers {
namespace {

using pc::PrinterError;
using pc::PrinterFault;
using pc::PrinterSink;

// One job is one run of the program: begin_job starts it, write feeds its standard input, and
// end_job or abandon_job closes that input, gathers its messages and reaps it through collect.
// pid_, in_fd_ and out_fd_ belong to the running job.
class LpSink final : public PrinterSink {
  public:
    LpSink(std::string queue, std::string program)
        : queue_(std::move(queue)), program_(std::move(program)) {}
    // Destroying the sink in the middle of a job still ends the child and reaps it, so no zombie
    // process or open pipe is left behind.
    ~LpSink() override { abandon_job(); }

    void begin_job() override {
        std::vector<std::string> args = {program_, "-o", "raw", "-t", "course printout"};
        if (!queue_.empty()) {
            args.push_back("-d");
            args.push_back(queue_);
        }
        // argv points into the strings of args, so args must not grow or change from here until
        // the exec. Building both before the fork leaves the child nothing to allocate.
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        // Every pipe end is close-on-exec, so the started program keeps only the copies that dup2
        // makes on descriptors 0, 1 and 2, which do not carry the flag.
        int input[2], output[2], exec_error[2];
        if (::pipe2(input, O_CLOEXEC) != 0) fail_to_start(errno);
        if (::pipe2(output, O_CLOEXEC) != 0) {
            const int e = errno;
            ::close(input[0]), ::close(input[1]);
            fail_to_start(e);
        }
        if (::pipe2(exec_error, O_CLOEXEC) != 0) {
            const int e = errno;
            ::close(input[0]), ::close(input[1]), ::close(output[0]), ::close(output[1]);
            fail_to_start(e);
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::dup2(output[1], STDERR_FILENO);
            ::execvp(argv[0], argv.data());
            // Reached only when the exec failed. The error number goes to the parent through
            // exec_error, since an exit status alone could not tell why.
            const int e = errno;
            [[maybe_unused]] const ssize_t ignored = ::write(exec_error[1], &e, sizeof e);
            ::_exit(127);
        }
        // Saved at once, because the close calls that follow may change errno.
        const int fork_errno = errno;
        ::close(input[0]);
        ::close(output[1]);
        ::close(exec_error[1]);
        if (pid < 0) {
            ::close(input[1]), ::close(output[0]), ::close(exec_error[0]);
            fail_to_start(fork_errno);
        }
        // A successful exec closes the child's end of exec_error, so the read returns 0; a failed
        // one delivers the child's errno. The parent has to close its own write end first, or this
        // read would never see the end of the pipe.
        int child_errno = 0;
        ssize_t got;
        do got = ::read(exec_error[0], &child_errno, sizeof child_errno);
        while (got < 0 && errno == EINTR);
        ::close(exec_error[0]);
        // The members are set before the exec result is judged, because collect needs them to reap
        // a child that failed to start.
        pid_ = pid;
        // The job's input does not block, so that a spooler that stops taking it cannot keep
        // a stop of the run waiting.
        ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
        in_fd_ = input[1];
        out_fd_ = output[0];
        if (got > 0) {
            collect();
            throw PrinterError(PrinterFault::not_available, "cannot start `" + program_ + "`: " +
                                                                system_error_text(child_errno));
        }
    }

    void write(std::string_view bytes, std::size_t& accepted) override {
        while (!bytes.empty()) {
            const ssize_t n = write_without_sigpipe(in_fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            // A write that takes nothing sets no errno, so it is reported as EIO. The value is
            // kept in e because collect makes further system calls before the message is built.
            int e = n < 0 ? errno : EIO;
            if (n < 0 && (e == EAGAIN || e == EWOULDBLOCK)) {
                e = wait_writable(in_fd_, -1, [this] { check_stop(); });
                if (e == 0) continue;
            }
            if (n <= 0) {
                // collect also resets pid_, so a later abandon_job finds nothing left to do.
                const std::string said = collect().message;
                throw PrinterError(PrinterFault::device_fault,
                                   "`" + program_ + "` stopped taking the job (" +
                                       system_error_text(e) + ")" + said_suffix(said));
            }
            // A write may take only part of the bytes; counting each part keeps accepted right
            // even when a later part throws.
            accepted += static_cast<std::size_t>(n);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void end_job() override {
        const Result result = collect();
        if (!result.ok)
            throw PrinterError(
                PrinterFault::not_available,
                "`" + program_ + "` did not take the job" + said_suffix(result.message));
        outputs_.push_back("printout sent to " + destination() + " through `" + program_ + "`" +
                           said_suffix(result.message));
    }

    void abandon_job() noexcept override {
        // No job is running, or it has already been collected.
        if (pid_ < 0) return;
        const Result result = collect();
        if (result.ok)
            outputs_.push_back("part of a printout sent to " + destination() +
                               said_suffix(result.message));
    }

    std::vector<std::string> outputs() const override { return outputs_; }

  private:
    struct Result {
        bool ok = false;
        std::string message;
    };

    static std::string said_suffix(const std::string& message) {
        return message.empty() ? std::string() : ": " + message;
    }

    std::string destination() const {
        return queue_.empty() ? "the default printer" : "the printer queue " + queue_;
    }

    [[noreturn]] void fail_to_start(int error_number) const {
        throw PrinterError(printer_fault_of_errno(error_number),
                           "cannot start `" + program_ + "`: " + system_error_text(error_number));
    }

    // Closes the job's input, reads what the program said and waits for it to end.
    Result collect() {
        // The program sees the end of its input only once this end is closed; reading first could
        // wait forever on a program that is itself waiting for more.
        close_fd(in_fd_);
        std::string said;
        char buffer[512];
        for (;;) {
            // Output is drained to its end before waitpid, since a program blocked on a full pipe
            // would never exit.
            const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        close_fd(out_fd_);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
        // Inner line breaks become blanks, so the text fits in one message: "a\nb \n" ends up as
        // "a b".
        for (char& c : said)
            if (c == '\n') c = ' ';
        // A program killed by a signal counts as failed, as does any exit status but 0.
        return {WIFEXITED(status) && WEXITSTATUS(status) == 0, said};
    }

    std::string queue_;
    std::string program_;
    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    std::vector<std::string> outputs_;
};

}  // namespace

std::unique_ptr<PrinterSink> make_lp_sink(std::string queue, std::string program) {
    return std::make_unique<LpSink>(std::move(queue), std::move(program));
}

}  // namespace printers
