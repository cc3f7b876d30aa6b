/*
 * Writes and clears text at fixed screen places and reads the Y or N to the change offer. The
 * writing and clearing steps go through write_at, which places the cursor, hides it and prints in
 * the current colours, so a caller sets the colours first. The small conversions at the end turn
 * course state numbers into values that are fit for use as a colour or an index.
 */
#include "modules/question_exercise/writing_screen.h"

#include "frame/keys.h"

namespace modules::writing {

void write_at(frame::Lesson& lesson, int row, int column, std::string_view text) {
    pc::Display& display = lesson.pc.display;
    display.locate(row, column);
    display.set_cursor_visible(false);
    display.print(text);
}

void write_right_aligned(frame::Lesson& lesson, int row, std::string_view text) {
    // The 1 counts the last column in: a text of 40 characters starts in column 39 and ends in 78.
    write_at(lesson, row, kRightEdge + 1 - static_cast<int>(text.size()), text);
}

void clear_row(frame::Lesson& lesson, int row) {
    write_at(lesson, row, 1, std::string(kRowClearWidth, ' '));
}

void clear_rows(frame::Lesson& lesson, int first, int last) {
    for (int row = first; row <= last; ++row) clear_row(lesson, row);
}

void set_foreground(frame::Lesson& lesson, frame::Number colour) {
    lesson.pc.display.set_foreground(colour_of(colour));
}

void write_change_offer(frame::Lesson& lesson) { write_at(lesson, kOfferRow, 7, kChangeOffer); }

bool read_change_answer(frame::Lesson& lesson, const std::function<void()>& before_each_wait) {
    for (;;) {
        if (before_each_wait) before_each_wait();
        // Keys are dropped after the callback has drawn, so one typed before or during the drawing
        // cannot answer the offer.
        lesson.pc.discard_keys();
        const pc::Key key = lesson.pc.wait_key();
        if (key == "Y" || key == "y" || key == "N" || key == "n") {
            const bool yes = key == "Y" || key == "y";
            // The offer has 44 characters from column 7, so its closing underscore stands in
            // column 50 and the letter replaces it.
            write_at(lesson, kOfferRow, kOfferLetterColumn, yes ? "Y" : "N");
            frame::count_pause(lesson, kOfferLetterPause);
            return yes;
        }
    }
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

const std::string& pause_prompt(const frame::CourseState& state) {
    // Static, because the function returns a reference that must stay valid after the call.
    static const std::string none;
    const long code = frame::round_whole(state.pause_code);
    if (code < 0 || code >= static_cast<long>(state.prompt_texts.size())) return none;
    return state.prompt_texts[static_cast<std::size_t>(code)];
}

int colour_of(frame::Number colour) { return static_cast<int>(frame::round_whole(colour)); }

}  // namespace modules::writing
