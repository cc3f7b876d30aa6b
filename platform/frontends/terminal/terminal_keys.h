// The keys a terminal delivers, as the PC key values the lesson programs read.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/keyboard.h"

namespace frontends {

// One item of terminal input as the curses library reports it: a key code (function and
// cursor keys, KEY_F(1), KEY_UP, ...) when `is_key_code`, else a Unicode character.
struct TerminalInput {
    bool is_key_code = false;
    std::uint32_t code = 0;
};

// The PC key value for one item of input: printable characters as code page 437, Enter,
// Backspace, Tab, Esc and the other control characters, F1-F10, the cursor keys, Ins, Del,
// Home, End, PgUp, PgDn and Shift-Tab. Nothing for input the PC keyboard could not type.
std::optional<pc::Key> decode_key(TerminalInput input);

}  // namespace frontends
