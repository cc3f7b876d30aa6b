/*
 * Turns one item of curses input into the key value a lesson program reads. decode_key looks only
 * at the is_key_code flag and hands the number to one of two decoders, since the same number means
 * different things as a curses key code and as a Unicode character. Both decoders give nullopt for
 * input that has no PC key, and nothing is remembered between calls.
 */
#include "platform/frontends/terminal/terminal_keys.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include "platform/pc/cp437.h"

namespace frontends {
namespace {

std::optional<pc::Key> decode_key_code(std::uint32_t code) {
    const auto key = static_cast<int>(code);
    // KEY_F(n) is KEY_F0 + n, so the subtraction gives the key's own number; F11 and above fall
    // through to the switch and give nothing.
    if (key >= KEY_F(1) && key <= KEY_F(10)) return pc::keys::f(key - KEY_F0);
    switch (key) {
        case KEY_UP:
            return pc::keys::up();
        case KEY_DOWN:
            return pc::keys::down();
        case KEY_LEFT:
            return pc::keys::left();
        case KEY_RIGHT:
            return pc::keys::right();
        case KEY_HOME:
        case KEY_A1:
            return pc::keys::home();
        case KEY_END:
        case KEY_C1:
            return pc::keys::end();
        case KEY_PPAGE:
        case KEY_A3:
            return pc::keys::page_up();
        case KEY_NPAGE:
        case KEY_C3:
            return pc::keys::page_down();
        case KEY_IC:
            return pc::keys::insert();
        case KEY_DC:
            return pc::keys::del();
        case KEY_BACKSPACE:
            return pc::keys::backspace;
        case KEY_ENTER:
            return pc::keys::enter;
        case KEY_BTAB:
            return pc::keys::extended(15);  // Shift-Tab
        default:
            return std::nullopt;
    }
}

std::optional<pc::Key> decode_character(std::uint32_t ch) {
    switch (ch) {
        case '\n':
        case '\r':
            return pc::keys::enter;
        // Terminals differ in which of these two codes their Backspace key sends, so Ctrl-H (code
        // 8) reads as Backspace too.
        case 0x7F:
        case '\b':
            return pc::keys::backspace;
        case 0:
            return std::nullopt;  // a lone code 0 would start an extended key
        default:
            break;
    }
    // The other control characters (Tab, Esc, Ctrl+letter) are the PC's codes too.
    if (ch < 0x20) return pc::Key(1, static_cast<char>(ch));
    const auto pc_char = pc::unicode_to_cp437(static_cast<char32_t>(ch));
    // Code page 437 also has pictures at the control codes: a typed musical note that maps to code
    // 13 would otherwise reach the program as a control character.
    if (!pc_char || *pc_char < 0x20 || *pc_char == 0x7F) return std::nullopt;
    return pc::Key(1, static_cast<char>(*pc_char));
}

}  // namespace

std::optional<pc::Key> decode_key(TerminalInput input) {
    return input.is_key_code ? decode_key_code(input.code) : decode_character(input.code);
}

}  // namespace frontends
