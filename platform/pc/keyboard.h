// The PC keyboard buffer: key values waiting to be read.
#pragma once

#include <deque>
#include <optional>
#include <string>

namespace pc {

// A key value: one character, or two characters of which the first has code 0 for keys
// without a character (the second is the key's scan code).
using Key = std::string;

// Extended keys as the PC reported them (code 0 followed by the scan code).
namespace keys {
inline Key extended(int scan) { return Key{'\0', static_cast<char>(scan)}; }
inline Key f(int n) { return extended(n <= 10 ? 58 + n : 0); }  // F1 = 0;59 ... F10 = 0;68
inline const Key enter = "\r", backspace = "\b", tab = "\t", escape = "\x1b", space = " ";
inline Key home() { return extended(71); }
inline Key up() { return extended(72); }
inline Key page_up() { return extended(73); }
inline Key left() { return extended(75); }
inline Key right() { return extended(77); }
inline Key end() { return extended(79); }
inline Key down() { return extended(80); }
inline Key page_down() { return extended(81); }
inline Key insert() { return extended(82); }
inline Key del() { return extended(83); }
}  // namespace keys

class Keyboard {
  public:
    void push(Key key) { queue_.push_back(std::move(key)); }
    std::optional<Key> pop() {
        if (queue_.empty()) return std::nullopt;
        Key k = std::move(queue_.front());
        queue_.pop_front();
        return k;
    }
    void discard() { queue_.clear(); }
    bool empty() const { return queue_.empty(); }

  private:
    std::deque<Key> queue_;
};

}  // namespace pc
