/*
 * Reads keys and runs the pauses in which a program waits for its user. The start-up wait takes
 * its code from the course state, reads keys until one fits, and leaves its answer in `quit_flag`.
 * The bottom-line pause takes its behaviour from a PauseStyle instead and reads the keys
 * unchanged.
 */
#include "frame/keys.h"

#include <string>

namespace frame {

pc::Key read_key(Lesson& lesson) {
    pc::Key key = lesson.pc.wait_key();
    const auto first = static_cast<unsigned char>(key[0]);
    if (first > 96 && first < 123) key[0] = static_cast<char>(first - 32);
    return key;
}

// A step of 19 gives code 3, and 16 gives 0, no wait.
int wait_code_of(Number next_step) { return static_cast<int>(round_whole(next_step) & 15); }

void locate_position(Lesson& lesson, std::string_view position) {
    const int row = static_cast<int>(round_whole(numeric_value(position.substr(0, 2))));
    // The size test is needed because substr throws when it starts past the end; a missing column
    // reads as 0.
    const int column = static_cast<int>(
        round_whole(numeric_value(position.size() > 2 ? position.substr(2, 2) : "")));
    lesson.pc.display.locate(row, column);
}

void start_up_wait(Lesson& lesson) {
    CourseState& s = lesson.state;
    const int code = wait_code_of(s.next_step);
    s.wait_code = static_cast<Number>(code);
    if (code != 0) {
        // Codes other than 1 and 3 leave this unset, so their first key ends the loop.
        Number repeat = s.false_value;
        do {
            s.quit_flag = s.false_value;
            const pc::Key key = read_key(lesson);
            if (code == 1) {
                repeat = key == " " ? s.false_value : s.true_value;
            } else if (code == 3) {
                if (key == " ") {
                    s.quit_flag = s.false_value;
                    repeat = s.false_value;
                } else if (key == "Q") {
                    // read_key has made a "q" a capital, so one comparison covers both.
                    s.quit_flag = s.true_value;
                    repeat = s.false_value;
                } else {
                    repeat = s.true_value;
                }
            }
        } while (is_set(repeat));
        locate_position(lesson, s.prompt_position);
        lesson.pc.display.print(std::string(s.prompt_text.size(), ' '));
    }
    s.next_step = 0;
}

void count_pause(Lesson& lesson, long steps) { lesson.pc.count_pause(steps); }

void bottom_line_pause(Lesson& lesson, std::string_view message, const PauseStyle& style) {
    pc::Display& display = lesson.pc.display;
    // A message of 20 characters with right edge 78 starts in column 59; one longer than the right
    // edge would start left of column 1.
    const int start_column = style.right_edge - static_cast<int>(message.size()) + 1;
    auto show_message = [&] {
        display.locate(25, start_column);
        if (style.hide_cursor) display.set_cursor_visible(false);
        display.print(message);
    };
    if (style.foreground) display.set_foreground(*style.foreground);
    if (style.background) display.set_background(*style.background);
    if (style.discard == PauseStyle::Discard::once_before_printing) lesson.pc.discard_keys();
    const bool reprint = style.discard == PauseStyle::Discard::reprint_each_time;
    if (!reprint) show_message();
    for (;;) {
        if (reprint) show_message();
        // With once_before_printing nothing is discarded here, so a key pressed while the message
        // is being shown still counts.
        if (style.discard != PauseStyle::Discard::once_before_printing) lesson.pc.discard_keys();
        const pc::Key key = lesson.pc.wait_key();
        if (!style.space_only || key == " ") break;
    }
    if (style.erase) {
        display.locate(25, start_column);
        display.print(std::string(message.size(), ' '));
    }
}

}  // namespace frame
