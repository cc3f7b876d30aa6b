#include "tests/server/demo_reference.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "driver/progress.h"
#include "driver/session.h"
#include "driver/state_json.h"
#include "platform/pc/errors.h"
#include "platform/pc/host.h"
#include "platform/pc/key_script.h"
#include "platform/pc/printer.h"

namespace test_support {
namespace {

const std::filesystem::path kDemo = COURSE_BINARY_DIR "/courses/demo/course.toml";
const std::filesystem::path kKeys = COURSE_SOURCE_DIR "/courses/demo/keys.txt";

// Types the next key only when the course waits for one (a wait with a time-out), never at a
// mere look at the keyboard: the page is told only of the first kind, so its learner types
// only then.
class TypingHost final : public pc::Host {
  public:
    explicit TypingHost(const std::vector<pc::Key>& keys) : keys_(keys) {}
    bool interactive() const override { return true; }
    void present(const pc::Display&) override {}
    void collect_keys(pc::Keyboard& keyboard, int wait_ms) override {
        if (wait_ms <= 0 || !keyboard.empty()) {
            // A course that only ever looks at the keyboard would never be told to wait.
            if (++looks_ > 50'000'000)
                throw pc::KeysExhausted("the course looks at the keyboard without ever waiting");
            return;
        }
        looks_ = 0;
        if (typed_ == keys_.size())
            throw pc::KeysExhausted("the scripted learner has no keys left");
        keyboard.push(keys_[typed_++]);
    }
    void sleep_ms(double) override {}
    void play_tone(double, double) override {}
    std::size_t typed() const { return typed_; }

  private:
    const std::vector<pc::Key>& keys_;
    std::size_t typed_ = 0;
    long looks_ = 0;
};

// A printer that takes every byte and counts the jobs (the served run draws PDFs; the bytes
// do not change the course state).
class TakingPrinter final : public pc::PrinterSink {
  public:
    explicit TakingPrinter(int& jobs) : jobs_(jobs) {}
    void write(std::string_view bytes, std::size_t& accepted) override { accepted += bytes.size(); }
    void end_job() override { ++jobs_; }
    std::vector<std::string> outputs() const override { return {}; }

  private:
    int& jobs_;
};

}  // namespace

Reference reference_run() {
    Reference reference;
    const pc::KeyScript script = pc::KeyScript::load(kKeys);
    pc::KeyScript copy = script;
    while (!copy.done()) reference.keys.push_back(copy.next());
    TypingHost host(reference.keys);
    driver::RunOptions options;
    options.script = kDemo;
    options.pace_ms = 0;
    options.services.host = &host;
    options.services.load_progress = [](const driver::CourseOutline&) {
        return std::optional<driver::Progress>();
    };
    constexpr std::size_t kUnsaved = static_cast<std::size_t>(-1);
    options.services.save_progress = [&](const driver::Progress& progress) {
        if (reference.steps.size() < progress.step + 1)
            reference.steps.resize(progress.step + 1, {kUnsaved, "", false});
        reference.steps[progress.step] = {host.typed(), driver::course_state_json(progress.state),
                                          progress.finished};
    };
    options.services.printer = [&](const std::string&) {
        return std::unique_ptr<pc::PrinterSink>(
            std::make_unique<TakingPrinter>(reference.print_jobs));
    };
    std::ostringstream out, err;
    const int status = driver::run_course(options, out, err);
    if (status != 0 || reference.steps.empty() || !reference.steps.back().finished ||
        host.typed() != reference.keys.size() ||
        std::any_of(reference.steps.begin(), reference.steps.end(),
                    [&](const StepBoundary& step) { return step.keys == kUnsaved; }))
        throw std::runtime_error(
            "the uninterrupted run did not finish the course with every key (" +
            std::to_string(host.typed()) + " of " + std::to_string(reference.keys.size()) +
            "): " + out.str() + err.str());
    return reference;
}

}  // namespace test_support
