// The learner's keys in the window: SDL key presses and typed text as PC key values, and the
// window's own keys (fullscreen, screenshot), which never reach the program.
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"

namespace frontends {

enum class WindowCommand { none, toggle_fullscreen, screenshot };

// Alt+Enter toggles fullscreen; F12 writes a screenshot.
WindowCommand window_command_for(SDL_Keycode key, Uint16 modifiers);

// The PC key of a press of a key that types no character: Enter, Backspace, Tab, Esc, F1-F10
// (their plain codes whatever the modifiers), the cursor keys, Ins, Del, Home, End, PgUp, PgDn,
// and the keypad's cursor keys while Num Lock is off. Nothing for keys whose character comes
// as typed text, and for keys the PC keyboard did not have.
std::optional<pc::Key> key_for_press(SDL_Keycode key, Uint16 modifiers);

// The PC keys of typed text (UTF-8), one per character; characters that code page 437 lacks
// are dropped.
std::vector<pc::Key> keys_for_text(std::string_view utf8);

}  // namespace frontends
