/*
 * Turns key script text into a flat list of keys, one entry per key press with repeats already
 * expanded. `load` reads the whole file and hands it to `parse` with the path as the origin;
 * `parse` walks the text line by line, looking up braced names in a table and converting other
 * characters to code page 437. A malformed piece throws out of `parse` at once, so a caller gets a
 * complete script or none.
 */
#include "platform/pc/key_script.h"

#include <fstream>
#include <map>
#include <sstream>

#include "platform/pc/cp437.h"
#include "platform/pc/errors.h"

namespace pc {
namespace {

// The lookup is exact and case-sensitive: "Enter" is found, "enter" is not. `std::less<>` lets the
// map be searched with a `string_view` without building a string.
std::optional<Key> named_key(std::string_view name) {
    static const std::map<std::string, Key, std::less<>> named = {
        {"Enter", keys::enter},  {"Tab", keys::tab},        {"Backspace", keys::backspace},
        {"Esc", keys::escape},   {"Space", keys::space},    {"Del", keys::del()},
        {"Ins", keys::insert()}, {"Left", keys::left()},    {"Right", keys::right()},
        {"Up", keys::up()},      {"Down", keys::down()},    {"Home", keys::home()},
        {"End", keys::end()},    {"PgUp", keys::page_up()}, {"PgDn", keys::page_down()},
        {"F1", keys::f(1)},      {"F2", keys::f(2)},        {"F3", keys::f(3)},
        {"F4", keys::f(4)},      {"F5", keys::f(5)},        {"F6", keys::f(6)},
        {"F7", keys::f(7)},      {"F8", keys::f(8)},        {"F9", keys::f(9)},
        {"F10", keys::f(10)},
    };
    auto it = named.find(name);
    if (it == named.end()) return std::nullopt;
    return it->second;
}

// Must not return: `parse` dereferences the key and converts the count straight after the checks
// that call this.
[[noreturn]] void fail(std::string_view origin, int line, const std::string& what) {
    throw CourseDataError(std::string(origin) + ", line " + std::to_string(line) + ": " + what);
}

}  // namespace

KeyScript KeyScript::parse(std::string_view text, std::string_view origin) {
    std::vector<Key> keys;
    int line_number = 0;
    std::size_t pos = 0;
    // `<=` gives text without a final line break its last line; `pos` then becomes `size() + 1`,
    // which ends the loop.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '#') continue;

        std::size_t i = 0;
        while (i < line.size()) {
            // Tested before the single brace, or "{{" would be read as the start of a key name.
            if (line[i] == '{' && i + 1 < line.size() && line[i + 1] == '{') {
                keys.push_back("{");
                i += 2;
                continue;
            }
            if (line[i] == '{') {
                std::size_t close = line.find('}', i);
                if (close == std::string_view::npos)
                    fail(origin, line_number,
                         "\"{\" without a closing \"}\" (write {{ to type \"{\")");
                std::string_view name = line.substr(i + 1, close - i - 1);
                int repeat = 1;
                // "Tab*3" splits into the name "Tab" and the count "3". The first star splits, so
                // "Tab*2*3" leaves "2*3", which the digit check rejects.
                if (auto star = name.find('*'); star != std::string_view::npos) {
                    std::string count(name.substr(star + 1));
                    name = name.substr(0, star);
                    // Digits only and at most five of them keep `std::stoi` from throwing, as
                    // 99999 fits in an int. A count of 0 passes and adds no key, though the name
                    // must still be known.
                    if (count.empty() ||
                        count.find_first_not_of("0123456789") != std::string::npos ||
                        count.size() > 5)
                        fail(origin, line_number,
                             "bad repeat count in {" + std::string(name) + "*" + count + "}");
                    repeat = std::stoi(count);
                }
                auto key = named_key(name);
                if (!key)
                    fail(origin, line_number,
                         "unknown key {" + std::string(name) +
                             "}; known keys are Enter, Tab, Backspace, Esc, Space, Del, Ins, Left, "
                             "Right, Up, Down, Home, End, PgUp, PgDn, F1 to F10");
                for (int r = 0; r < repeat; ++r) keys.push_back(*key);
                i = close + 1;
                continue;
            }
            // One UTF-8 character.
            std::size_t len = 1;
            // The lead byte gives the length of the sequence: 0xC3 starts two bytes, 0xE2 three.
            // `substr` stops at the line's end if the sequence is cut short.
            unsigned char lead = static_cast<unsigned char>(line[i]);
            if (lead >= 0xF0)
                len = 4;
            else if (lead >= 0xE0)
                len = 3;
            else if (lead >= 0xC0)
                len = 2;
            auto pc_char = utf8_to_cp437(line.substr(i, len));
            if (!pc_char || pc_char->size() != 1)
                fail(origin, line_number, "a character that the PC keyboard cannot type");
            keys.push_back(*pc_char);
            i += len;
        }
    }
    return KeyScript(std::move(keys));
}

KeyScript KeyScript::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw CourseDataError("cannot read the key script " + file.string() + ": check the path");
    std::stringstream buffer;
    buffer << in.rdbuf();
    return parse(buffer.str(), file.string());
}

}  // namespace pc
