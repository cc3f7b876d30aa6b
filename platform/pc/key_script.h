// Key scripts: a scripted learner's keys written as text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"

namespace pc {

// UTF-8 text whose characters are typed as they stand (as code page 437); `{Name}` types a
// named key (Enter, Tab, Backspace, Esc, Del, Ins, Left, Right, Up, Down, Home, End, PgUp,
// PgDn, F1 to F10, Space), `{Name*3}` repeats it, `{{` types "{". Line breaks are ignored and
// a line starting with `#` is a comment.
class KeyScript {
  public:
    KeyScript() = default;
    explicit KeyScript(std::vector<Key> keys) : keys_(std::move(keys)) {}

    // Throws CourseDataError naming `origin` and the line for a malformed script.
    static KeyScript parse(std::string_view text, std::string_view origin = "key script");
    static KeyScript load(const std::filesystem::path& file);

    bool done() const { return next_ >= keys_.size(); }
    Key next() { return keys_[next_++]; }
    std::size_t remaining() const { return keys_.size() - next_; }
    std::size_t size() const { return keys_.size(); }

  private:
    std::vector<Key> keys_;
    std::size_t next_ = 0;
};

}  // namespace pc
