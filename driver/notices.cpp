/*
 * Turns the course's messages into either a one-line notice for the host or a full text screen
 * that waits for a key. For a screen, each line is converted to code page 437, broken to width,
 * centred and printed by own_screen, which then waits until the caller's test accepts a key.
 * welcome_back and closing differ only in their lines and that test. The display and the current
 * program's name belong to the shared machine, so both are saved before the screen and restored
 * after it.
 */
#include "driver/notices.h"

#include <algorithm>
#include <ostream>

#include "platform/pc/cp437.h"

namespace driver {
namespace {

constexpr int kColumns = 80;
constexpr int kWidth = 76;  // lines are cut to this, two columns clear at each side
constexpr const char* kScreenName = "course_driver";  // who waits, should a key script run out

// The lines of a text broken at blanks to fit `width`.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        // The width must be above 0, or this loop would never shorten the word. With width 76, a
        // word of 160 gives two rows of 76 and leaves 8 characters to start the next line.
        while (word.size() > width) {  // a long path: cut where it must be
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            line.clear();
        }
        // Empty words come from leading or repeated blanks, so such blanks collapse and an empty
        // text gives no lines at all.
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

bool is_space(const pc::Key& key) { return key == pc::keys::space; }
bool is_f(const pc::Key& key) { return key == "f" || key == "F"; }

}  // namespace

std::string shown_on_pc(const std::string& utf8) {
    std::string text = utf8;
    for (;;) {
        std::size_t bad = 0;
        if (auto pc_text = pc::utf8_to_cp437(text, &bad)) return *pc_text;
        if (bad >= text.size()) return "?";
        const auto lead = static_cast<unsigned char>(text[bad]);
        // The lead byte tells how many bytes the character takes, so a three-byte character
        // becomes one '?' and not three. A stray continuation byte (below 0xC0) counts as one.
        std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        text.replace(bad, std::min(length, text.size() - bad), "?");
    }
}

void LearnerNotices::notice(const std::string& text) {
    if (!enabled_) return;
    machine_.host().notice(text);
    if (echo_) *echo_ << "course: " << text << "\n";
}

template <typename Accept>
pc::Key LearnerNotices::own_screen(const std::vector<std::string>& lines, Accept accept) {
    const pc::Display course_screen = machine_.display;
    pc::Display& display = machine_.display;
    display.put_back(pc::Display());
    display.set_mode(pc::ScreenMode::text80, true);
    display.set_border(1);
    display.set_background(1);
    display.set_foreground(15);
    display.clear();
    display.set_cursor_visible(false);
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        // wrapped returns nothing for an empty line, so the blank row is added here.
        if (line.empty()) rows.emplace_back();
        // Conversion comes before wrapping because a code page 437 byte fills one column, while a
        // UTF-8 character may take several bytes.
        for (const std::string& row : wrapped(shown_on_pc(line), kWidth)) rows.push_back(row);
    }
    if (rows.size() > 23) rows.resize(23);
    // The full 23 rows start at 13 - 11 = 2 and end at 24; 6 rows take 10 to 15.
    int row = 13 - static_cast<int>(rows.size()) / 2;
    for (const std::string& text : rows) {
        display.locate(row++, 1 + (kColumns - static_cast<int>(text.size())) / 2);
        display.print(text);
    }
    const std::string program = machine_.current_program();
    machine_.set_current_program(kScreenName);
    pc::Key key;
    // Keys that are not accepted are used up and dropped.
    do {
        key = machine_.wait_key();
    } while (!accept(key));
    machine_.set_current_program(program);
    display.put_back(course_screen);
    machine_.present();
    // A host may hold a change until it is next called; the course's screen is due now.
    machine_.host().sleep_ms(0);
    return key;
}

bool LearnerNotices::welcome_back(const std::string& title, std::size_t step, std::size_t steps) {
    if (!enabled_) return false;
    const std::string where = "Welcome back: going on at step " + std::to_string(step) + " of " +
                              std::to_string(steps) + ".";
    const pc::Key key =
        own_screen({title, "", where, "", "Space bar to go on, F to start the course again"},
                   [](const pc::Key& k) { return is_space(k) || is_f(k); });
    return is_f(key);
}

void LearnerNotices::closing(const std::string& title, const std::vector<std::string>& printouts,
                             const std::string& printout_place) {
    if (!enabled_) return;
    std::vector<std::string> lines{title, "", "The course is finished.", ""};
    for (const std::string& printout : printouts) lines.push_back(printout);
    if (!printout_place.empty()) lines.push_back(printout_place);
    if (printouts.empty() && printout_place.empty()) lines.push_back("Nothing was printed.");
    lines.insert(lines.end(), {"", "Press any key to close the course."});
    own_screen(lines, [](const pc::Key&) { return true; });
}

}  // namespace driver
