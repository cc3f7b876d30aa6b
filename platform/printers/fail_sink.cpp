// none and fail: a printer that takes so many bytes and then fails.
#include <algorithm>

#include "platform/printers/sink_io.h"
#include "platform/printers/sinks.h"

namespace printers {
namespace {

using pc::PrinterError;
using pc::PrinterFault;
using pc::PrinterSink;

// Takes bytes until after_bytes_ have gone through, then throws the chosen fault. The count runs
// on across jobs, so once the limit is reached every further write that is not empty fails.
class FailSink final : public PrinterSink {
  public:
    FailSink(PrinterFault fault, std::size_t after_bytes, std::string description)
        : fault_(fault), after_bytes_(after_bytes), description_(std::move(description)) {}

    void write(std::string_view bytes, std::size_t& accepted) override {
        // This cannot wrap below zero, because taken_ never grows by more than the room left. With
        // a limit of 10 and 8 taken, a write of 5 takes 2 and throws.
        const std::size_t room = after_bytes_ - taken_;
        const std::size_t take = std::min(room, bytes.size());
        taken_ += take;
        // Must be raised before the throw, since Printer::send reads it to record the bytes taken.
        accepted += take;
        if (take < bytes.size())
            throw PrinterError(
                fault_, taken_ == 0 ? description_ : description_ + " after " + byte_count(taken_));
    }

    std::vector<std::string> outputs() const override { return {}; }

  private:
    PrinterFault fault_;
    std::size_t after_bytes_;
    std::size_t taken_ = 0;
    std::string description_;
};

}  // namespace

std::unique_ptr<PrinterSink> make_fail_sink(PrinterFault fault, std::size_t after_bytes,
                                            std::string description) {
    return std::make_unique<FailSink>(fault, after_bytes, std::move(description));
}

}  // namespace printers
