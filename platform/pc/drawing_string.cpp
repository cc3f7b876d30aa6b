/*
 * Interprets a drawing string one command at a time against a graphics screen. A run object holds
 * a read position that only moves forward: the main loop takes a letter, the number reader takes
 * the operands behind it, and each move ends in one function that draws a line or just places the
 * pen. Pen position and colour live in the screen, so nested strings continue from them, while the
 * read position and the pen-up flag belong to a single run.
 */
#include "platform/pc/drawing_string.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/pc/errors.h"
#include "platform/pc/shown_text.h"

namespace pc {
namespace {

constexpr int kDeepestNesting = 16;

// std::toupper is undefined for negative values, which a plain char can hold, hence the cast.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool same_name(std::string_view a, std::string_view b) {
    // The four-iterator form also compares lengths, so a mere prefix does not match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return upper(x) == upper(y); });
}

// The direction of each single-letter move, as (x, y) steps per unit.
std::optional<std::pair<int, int>> move_direction(char command) {
    switch (command) {
        case 'U':
            return std::pair{0, -1};
        case 'D':
            return std::pair{0, 1};
        case 'L':
            return std::pair{-1, 0};
        case 'R':
            return std::pair{1, 0};
        case 'E':
            return std::pair{1, -1};
        case 'F':
            return std::pair{1, 1};
        case 'G':
            return std::pair{-1, 1};
        case 'H':
            return std::pair{-1, -1};
        default:
            return std::nullopt;
    }
}

class DrawingStringRun {
  public:
    DrawingStringRun(GraphicsScreen& screen, std::string_view commands,
                     const DrawingStringNames& names, int depth)
        : screen_(screen), commands_(commands), names_(names), depth_(depth) {}

    void run() {
        // Separators are skipped before each test of the end, so trailing ones finish the loop
        // instead of being read as a command.
        for (skip_separators(); at_ < commands_.size(); skip_separators()) {
            const char command = upper(commands_[at_++]);
            if (auto direction = move_direction(command)) {
                // With "E-3" at (10, 10), n is -3 and the target is (7, 13), down-left.
                const int n = number(command);
                move_to(screen_.pen_x() + direction->first * n,
                        screen_.pen_y() + direction->second * n);
            } else if (command == 'M') {
                move_absolute_or_relative();
            } else if (command == 'B') {
                // Stays set across "C" and "X" until this run's next move; a nested run has its
                // own flag.
                pen_up_ = true;
            } else if (command == 'C') {
                screen_.set_draw_colour(number(command));
            } else if (command == 'X') {
                run_named();
            } else {
                // The read position is already past the letter, so it equals the letter's position
                // counted from 1.
                fail("has " + quoted_text(std::string_view(&commands_[at_ - 1], 1)) +
                     " at position " + std::to_string(at_) + ", which is not a drawing command");
            }
        }
    }

  private:
    [[noreturn]] void fail(const std::string& problem) const {
        throw CourseDataError("the drawing string " + quoted_text(commands_) + " " + problem);
    }

    void skip_blanks() {
        while (at_ < commands_.size() && commands_[at_] == ' ') ++at_;
    }
    void skip_separators() {
        while (at_ < commands_.size() && (commands_[at_] == ' ' || commands_[at_] == ';')) ++at_;
    }
    // Moves past blanks but leaves the character itself for the caller to step over.
    bool next_is(char c) {
        skip_blanks();
        return at_ < commands_.size() && commands_[at_] == c;
    }

    // A whole number with an optional sign, after optional blanks.
    int number(char command) {
        skip_blanks();
        int sign = 1;
        if (at_ < commands_.size() && (commands_[at_] == '+' || commands_[at_] == '-')) {
            sign = commands_[at_++] == '-' ? -1 : 1;
            skip_blanks();
        }
        if (at_ >= commands_.size() || !std::isdigit(static_cast<unsigned char>(commands_[at_])))
            fail(std::string("has no number after \"") + command + "\" at position " +
                 std::to_string(at_ + 1));
        long value = 0;
        // Capping at every digit keeps the value from overflowing however many digits follow:
        // "99999" reaches 9999, then 99999 becomes 32767.
        while (at_ < commands_.size() && std::isdigit(static_cast<unsigned char>(commands_[at_])))
            value =
                std::min(value * 10 + (commands_[at_++] - '0'), 32767L);  // BASIC's largest integer
        return sign * static_cast<int>(value);
    }

    void move_absolute_or_relative() {
        skip_blanks();
        // Looked at before number() consumes the sign. Only the sign of x counts, so "M5,-3" goes
        // to the absolute point (5, -3).
        const bool relative =
            at_ < commands_.size() && (commands_[at_] == '+' || commands_[at_] == '-');
        const int x = number('M');
        if (!next_is(','))
            fail("has no \",\" between the two numbers of \"M\" at position " +
                 std::to_string(at_ + 1));
        ++at_;
        const int y = number('M');
        if (relative)
            move_to(screen_.pen_x() + x, screen_.pen_y() + y);
        else
            move_to(x, y);
    }

    void move_to(int x, int y) {
        if (pen_up_)
            screen_.set_pen(x, y);
        else
            screen_.line(screen_.pen_x(), screen_.pen_y(), x, y, screen_.draw_colour());
        pen_up_ = false;
    }

    void run_named() {
        skip_blanks();
        const std::size_t end = commands_.find(';', at_);
        if (end == std::string_view::npos) fail("has \"X\" without the \";\" that ends the name");
        std::string_view name = commands_.substr(at_, end - at_);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        // Step past the ";" now, so this run resumes behind it once the named string ends.
        at_ = end + 1;
        // The map's own order is case-sensitive, so its find() would miss "rarrow$" for "RARROW$";
        // of names differing only in case, the first in map order wins.
        const auto found = std::find_if(names_.begin(), names_.end(), [&](const auto& entry) {
            return same_name(entry.first, name);
        });
        if (found == names_.end())
            fail("runs the drawing string " + quoted_text(name) + ", which does not exist");
        // The outermost run has depth 0, so a run at depth 16 may still draw but not use "X". This
        // bounds the recursion when strings name each other.
        if (depth_ >= kDeepestNesting)
            fail("runs named strings nested more than " + std::to_string(kDeepestNesting) +
                 " deep; do the names run each other?");
        DrawingStringRun(screen_, found->second, names_, depth_ + 1).run();
    }

    GraphicsScreen& screen_;
    std::string_view commands_;
    const DrawingStringNames& names_;
    int depth_;
    std::size_t at_ = 0;
    bool pen_up_ = false;
};

}  // namespace

void draw_string(GraphicsScreen& screen, std::string_view commands,
                 const DrawingStringNames& names) {
    DrawingStringRun(screen, commands, names, 0).run();
}

}  // namespace pc
