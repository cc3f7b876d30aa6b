// Terminal input as the PC key values the lesson programs read.
#include "platform/frontends/terminal/terminal_keys.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using frontends::decode_key;
using frontends::TerminalInput;

// Builds the two-character value of a key that has no character of its own: a zero, then the scan
// code. The leading zero keeps such keys apart from typed characters, since Up is 0 and 72 while
// 72 alone is the letter H.
pc::Key pc_extended(int scan) { return pc::Key{'\0', static_cast<char>(scan)}; }

struct KeyCase {
    const char* what;
    // The flag is true for a curses key code and false for a character code. The number alone is
    // not enough, because curses codes overlap Unicode: KEY_UP is 259, which is also U+0103.
    TerminalInput input;
    // Empty when the input must give no key at all, which differs from a key of value zero.
    std::optional<pc::Key> expected;
};

// Characters are expected as their code page 437 byte, so U+00E9 becomes 0x82. U+263A is the
// picture that code page shows for code 1, yet it must give nothing, while a real Ctrl-A gives 1.
// Function keys follow 58 + n, from 59 for F1 to 68 for F10, and F11 must not carry on to 69.
TEST(TerminalKeys, DecodesTerminalInputIntoPcKeyValues) {
    const KeyCase cases[] = {
        {"small letter", {false, 'a'}, pc::Key("a")},
        {"capital letter", {false, 'Q'}, pc::Key("Q")},
        {"space", {false, ' '}, pc::Key(" ")},
        {"digit", {false, '5'}, pc::Key("5")},
        {"e acute as code page 437", {false, 0xE9}, pc::Key("\x82")},
        {"pound sign as code page 437", {false, 0xA3}, pc::Key("\x9C")},
        {"Enter as line feed", {false, '\n'}, pc::Key("\r")},
        {"Enter as carriage return", {false, '\r'}, pc::Key("\r")},
        {"Backspace as DEL", {false, 0x7F}, pc::Key("\b")},
        {"Backspace as Ctrl-H", {false, '\b'}, pc::Key("\b")},
        {"Tab", {false, '\t'}, pc::Key("\t")},
        {"Esc", {false, 0x1B}, pc::Key("\x1b")},
        {"Ctrl-A", {false, 0x01}, pc::Key("\x01")},
        {"code 0 alone", {false, 0}, std::nullopt},
        {"character outside code page 437", {false, 0x4E2D}, std::nullopt},
        {"glyph of a control code", {false, 0x263A}, std::nullopt},
        {"F1", {true, static_cast<std::uint32_t>(KEY_F(1))}, pc_extended(59)},
        {"F5", {true, static_cast<std::uint32_t>(KEY_F(5))}, pc_extended(63)},
        {"F10", {true, static_cast<std::uint32_t>(KEY_F(10))}, pc_extended(68)},
        {"F11 (none on the PC keyboard of the course)",
         {true, static_cast<std::uint32_t>(KEY_F(11))},
         std::nullopt},
        {"Up", {true, KEY_UP}, pc_extended(72)},
        {"Down", {true, KEY_DOWN}, pc_extended(80)},
        {"Left", {true, KEY_LEFT}, pc_extended(75)},
        {"Right", {true, KEY_RIGHT}, pc_extended(77)},
        {"Home", {true, KEY_HOME}, pc_extended(71)},
        {"End", {true, KEY_END}, pc_extended(79)},
        {"PgUp", {true, KEY_PPAGE}, pc_extended(73)},
        {"PgDn", {true, KEY_NPAGE}, pc_extended(81)},
        {"Ins", {true, KEY_IC}, pc_extended(82)},
        {"Del", {true, KEY_DC}, pc_extended(83)},
        {"keypad Home", {true, KEY_A1}, pc_extended(71)},
        {"keypad PgDn", {true, KEY_C3}, pc_extended(81)},
        {"Backspace key code", {true, KEY_BACKSPACE}, pc::Key("\b")},
        {"keypad Enter", {true, KEY_ENTER}, pc::Key("\r")},
        {"Shift-Tab", {true, KEY_BTAB}, pc_extended(15)},
        {"mouse event", {true, KEY_MOUSE}, std::nullopt},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row by its
    // label.
    for (const KeyCase& c : cases) EXPECT_EQ(decode_key(c.input), c.expected) << c.what;
}

}  // namespace
