// The window's keys as PC key values: key presses, typed text and the window's own keys.
#include "platform/frontends/sdl/key_mapping.h"

#include <gtest/gtest.h>

namespace {

using frontends::key_for_press;
using frontends::keys_for_text;
using frontends::window_command_for;
using frontends::WindowCommand;
namespace keys = pc::keys;

// One key press and the PC key it must give. The name becomes the last part of the test's name, so
// it has to be unique in the list and made of letters, digits and underscores.
struct PressCase {
    const char* name;
    SDL_Keycode key;
    Uint16 modifiers;
    // std::nullopt means the press itself gives no PC key: either the key has none, as F11, or its
    // character comes as typed text, as with letters and Space.
    std::optional<pc::Key> expected;
};

class KeyPress : public ::testing::TestWithParam<PressCase> {};

// Compares optionals, so a row expecting std::nullopt fails if any key comes back.
TEST_P(KeyPress, GivesThePcKey) {
    const auto& c = GetParam();
    EXPECT_EQ(key_for_press(c.key, c.modifiers), c.expected);
}

// Rows with a written-out pc::Key{'\0', n} pin the number itself (F1 is 59, F10 is 68); rows using
// a keys:: helper check only that the mapping agrees with the helper. Num Lock decides the keypad:
// 8 is the up arrow without it and text with it, while keypad Enter is Enter even with it on.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPress,
    ::testing::Values(
        PressCase{"enter", SDLK_RETURN, KMOD_NONE, keys::enter},
        PressCase{"keypad_enter", SDLK_KP_ENTER, KMOD_NUM, keys::enter},
        PressCase{"backspace", SDLK_BACKSPACE, KMOD_NONE, keys::backspace},
        PressCase{"tab", SDLK_TAB, KMOD_NONE, keys::tab},
        PressCase{"escape", SDLK_ESCAPE, KMOD_NONE, keys::escape},
        PressCase{"f1", SDLK_F1, KMOD_NONE, pc::Key{'\0', 59}},
        PressCase{"f10", SDLK_F10, KMOD_NONE, pc::Key{'\0', 68}},
        PressCase{"shift_f3_is_plain_f3", SDLK_F3, KMOD_LSHIFT, keys::f(3)},
        PressCase{"f11_not_on_the_pc", SDLK_F11, KMOD_NONE, std::nullopt},
        PressCase{"up", SDLK_UP, KMOD_NONE, pc::Key{'\0', 72}},
        PressCase{"down", SDLK_DOWN, KMOD_NONE, keys::down()},
        PressCase{"left", SDLK_LEFT, KMOD_NONE, pc::Key{'\0', 75}},
        PressCase{"right", SDLK_RIGHT, KMOD_NONE, keys::right()},
        PressCase{"home", SDLK_HOME, KMOD_NONE, pc::Key{'\0', 71}},
        PressCase{"end", SDLK_END, KMOD_NONE, keys::end()},
        PressCase{"page_up", SDLK_PAGEUP, KMOD_NONE, keys::page_up()},
        PressCase{"page_down", SDLK_PAGEDOWN, KMOD_NONE, pc::Key{'\0', 81}},
        PressCase{"insert", SDLK_INSERT, KMOD_NONE, pc::Key{'\0', 82}},
        PressCase{"delete", SDLK_DELETE, KMOD_NONE, pc::Key{'\0', 83}},
        PressCase{"letter_comes_as_text", SDLK_a, KMOD_NONE, std::nullopt},
        PressCase{"space_comes_as_text", SDLK_SPACE, KMOD_NONE, std::nullopt},
        PressCase{"keypad_8_without_num_lock", SDLK_KP_8, KMOD_NONE, keys::up()},
        PressCase{"keypad_period_without_num_lock", SDLK_KP_PERIOD, KMOD_NONE, keys::del()},
        PressCase{"keypad_8_with_num_lock_is_text", SDLK_KP_8, KMOD_NUM, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    const char* utf8;
    // The keys in typing order; empty when the whole text is dropped.
    std::vector<pc::Key> expected;
};

class TypedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TypedText, GivesCodePage437Keys) {
    EXPECT_EQ(keys_for_text(GetParam().utf8), GetParam().expected);
}

// The bytes C3 A9 are one character, so they must give the one key 0x82, not two. A character
// without a code page 437 equivalent, or a stray byte, is left out and the text around it kept.
// The literals are split before "b" and "c" because a hex escape would otherwise take those
// letters as further digits.
INSTANTIATE_TEST_SUITE_P(
    Text, TypedText,
    ::testing::Values(TextCase{"letter", "a", {"a"}}, TextCase{"space", " ", {" "}},
                      TextCase{"e_acute", "\xC3\xA9", {"\x82"}},     // é is 130
                      TextCase{"pound_sign", "\xC2\xA3", {"\x9C"}},  // £ is 156
                      TextCase{"two_characters", "Yn", {"Y", "n"}},
                      TextCase{
                          "euro_sign_dropped", "\xE2\x82\xAC", {}},  // € is not in code page 437
                      TextCase{"unknown_between_known",
                               "a\xE6\x97\xA5"
                               "b",
                               {"a", "b"}},
                      TextCase{"stray_byte_dropped",
                               "\xFF"
                               "c",
                               {"c"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Either Alt with either Enter toggles. Enter alone must give none, since key_for_press turns it
// into the PC's Enter, and Alt with another key such as F1 is no command either.
TEST(WindowKeys, AltEnterTogglesFullscreenAndF12TakesAScreenshot) {
    EXPECT_EQ(window_command_for(SDLK_RETURN, KMOD_LALT), WindowCommand::toggle_fullscreen);
    EXPECT_EQ(window_command_for(SDLK_KP_ENTER, KMOD_RALT), WindowCommand::toggle_fullscreen);
    EXPECT_EQ(window_command_for(SDLK_F12, KMOD_NONE), WindowCommand::screenshot);
    EXPECT_EQ(window_command_for(SDLK_RETURN, KMOD_NONE), WindowCommand::none);
    EXPECT_EQ(window_command_for(SDLK_F1, KMOD_LALT), WindowCommand::none);
}

}  // namespace
