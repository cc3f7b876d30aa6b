// The key and pause routines every lesson program shares.
#pragma once

#include <optional>
#include <string_view>

#include "frame/lesson.h"

namespace frame {

// Waits for one key; small letters a-z come back as capitals, every other key unchanged.
pc::Key read_key(Lesson& lesson);

// The wait code in the low four bits of a number (two's complement: -1 gives 15).
int wait_code_of(Number next_step);

// Finishes the hand-over from the driver's prompt: waits for the key that the wait code in
// `next_step` asks for (1 space only, 3 space or Q to quit, 2 and 4-15 any key, 0 no wait),
// erases `prompt_text` at `prompt_position` and sets `next_step` to 0.
void start_up_wait(Lesson& lesson);

// A counting pause of n steps: nothing is read and nothing shown.
void count_pause(Lesson& lesson, long steps);

// How a program's bottom-line pause behaves; each program states its own.
struct PauseStyle {
    enum class Discard {
        before_each_read,      // keys waiting are discarded before every read
        once_before_printing,  // once, before the message is printed
        reprint_each_time,  // before every read the message is printed again, then keys discarded
    };
    int right_edge = 78;            // the column of the message's last character
    bool space_only = false;        // only the space bar ends the pause
    std::optional<int> foreground;  // text colour set before printing
    std::optional<int> background;
    bool hide_cursor = false;
    Discard discard = Discard::before_each_read;
    bool erase = true;  // write blanks over the message afterwards
};

// Shows `message` on row 25 ending at the style's right edge and waits for a key.
void bottom_line_pause(Lesson& lesson, std::string_view message, const PauseStyle& style);

// Places the cursor at a four-digit position ("2539": row 25, column 39).
void locate_position(Lesson& lesson, std::string_view position);

}  // namespace frame
