// An environment variable set for one test and put back as it was afterwards, so that the
// SDL drivers one test chooses do not leak into the next.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace sdl_test {

class ScopedEnv {
  public:
    // Sets `name` to `value`; with no value, unsets it.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // The variable's value before the test, or `otherwise` when it was unset.
    static std::string current_or(const char* name, const std::string& otherwise) {
        const char* value = std::getenv(name);
        return value ? value : otherwise;
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace sdl_test
