/*
 * Sorts SDL key presses into window commands and PC keys, and turns typed text into PC keys. A
 * press and its text arrive separately, so key_for_press leaves character keys to keys_for_text;
 * answering in both would enter a character twice. The functions keep no state, so the caller
 * passes in the modifiers with each press.
 */
#include "platform/frontends/sdl/key_mapping.h"

#include <algorithm>

#include "platform/pc/cp437.h"

namespace frontends {
namespace {

bool is_enter(SDL_Keycode key) {
    return key == SDLK_RETURN || key == SDLK_RETURN2 || key == SDLK_KP_ENTER;
}

std::optional<pc::Key> function_key(SDL_Keycode key) {
    // The range test and the subtraction rely on SDL numbering F1 to F10 consecutively: F3 is 2
    // past F1 and gives f(3). F11 and F12 fall outside.
    if (key >= SDLK_F1 && key <= SDLK_F10) return pc::keys::f(static_cast<int>(key - SDLK_F1) + 1);
    return std::nullopt;
}

std::optional<pc::Key> editing_key(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP:
            return pc::keys::up();
        case SDLK_DOWN:
            return pc::keys::down();
        case SDLK_LEFT:
            return pc::keys::left();
        case SDLK_RIGHT:
            return pc::keys::right();
        case SDLK_HOME:
            return pc::keys::home();
        case SDLK_END:
            return pc::keys::end();
        case SDLK_PAGEUP:
            return pc::keys::page_up();
        case SDLK_PAGEDOWN:
            return pc::keys::page_down();
        case SDLK_INSERT:
            return pc::keys::insert();
        case SDLK_DELETE:
            return pc::keys::del();
        default:
            return std::nullopt;
    }
}

// With Num Lock off the keypad's digits are the cursor keys printed on them.
std::optional<pc::Key> keypad_cursor_key(SDL_Keycode key) {
    switch (key) {
        case SDLK_KP_8:
            return pc::keys::up();
        case SDLK_KP_2:
            return pc::keys::down();
        case SDLK_KP_4:
            return pc::keys::left();
        case SDLK_KP_6:
            return pc::keys::right();
        case SDLK_KP_7:
            return pc::keys::home();
        case SDLK_KP_1:
            return pc::keys::end();
        case SDLK_KP_9:
            return pc::keys::page_up();
        case SDLK_KP_3:
            return pc::keys::page_down();
        case SDLK_KP_0:
            return pc::keys::insert();
        case SDLK_KP_PERIOD:
            return pc::keys::del();
        default:
            return std::nullopt;
    }
}

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t utf8_length(unsigned char lead) {
    // The top bits of the lead byte give the length: 0xC3 masked with 0xE0 is 0xC0, so two bytes.
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

// Ask this before key_for_press, which ignores Alt and would return a plain Enter for Alt+Enter.
WindowCommand window_command_for(SDL_Keycode key, Uint16 modifiers) {
    if (is_enter(key) && (modifiers & KMOD_ALT)) return WindowCommand::toggle_fullscreen;
    if (key == SDLK_F12) return WindowCommand::screenshot;
    return WindowCommand::none;
}

std::optional<pc::Key> key_for_press(SDL_Keycode key, Uint16 modifiers) {
    if (is_enter(key)) return pc::keys::enter;
    if (key == SDLK_BACKSPACE) return pc::keys::backspace;
    if (key == SDLK_TAB) return pc::keys::tab;
    if (key == SDLK_ESCAPE) return pc::keys::escape;
    if (auto f = function_key(key)) return f;
    if (auto k = editing_key(key)) return k;
    // With Num Lock on, the keypad digits come as typed text, so they must give no key here.
    if (!(modifiers & KMOD_NUM)) return keypad_cursor_key(key);
    return std::nullopt;
}

std::vector<pc::Key> keys_for_text(std::string_view utf8) {
    std::vector<pc::Key> keys;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t length =
            std::min(utf8_length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        if (auto code = pc::utf8_to_cp437(utf8.substr(i, length)); code && code->size() == 1)
            keys.push_back(*code);
        i += length;
    }
    return keys;
}

}  // namespace frontends
