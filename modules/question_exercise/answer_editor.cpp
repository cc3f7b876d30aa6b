/*
 * Edits one fixed-width answer line in place and hands back its text. edit_answer_field first
 * settles the revise mode, which chooses the starting text and the fill character; a LineEditor
 * then handles keys until Enter. Between keys the buffer holds exactly the field's width, and the
 * cursor is kept as a screen column that is converted to a buffer index for each edit. The
 * caller's RevisePass carries the revise mode from one line to the next.
 */
#include "modules/question_exercise/answer_editor.h"

#include <algorithm>

#include "modules/question_exercise/writing_screen.h"
#include "platform/pc/keyboard.h"

namespace modules::writing {
namespace {

constexpr char kNewLineFill = '_';
constexpr char kReviseFill = ' ';
constexpr int kTabStop = 8;

void apply_revise_rule(ReviseRule rule, int line_index, RevisePass& pass) {
    switch (rule) {
        case ReviseRule::off_at_resume_line:
            if (pass.revise && line_index == pass.resume_line) pass.revise = false;
            break;
        case ReviseRule::off_from_resume_line_zero_keeps:
            if (line_index >= pass.resume_line) pass.revise = false;
            // Must follow the test above, which is true for every line from 0 up when the resume
            // line is 0. It also turns revise mode on if it was off.
            if (pass.resume_line == 0) pass.revise = true;
            break;
    }
}

class LineEditor {
  public:
    LineEditor(frame::Lesson& lesson, const AnswerEditorSetup& setup, const AnswerField& field,
               bool revise, std::string_view stored_text)
        : lesson_(lesson),
          display_(lesson.pc.display),
          setup_(setup),
          field_(field),
          fill_(revise ? kReviseFill : kNewLineFill),
          column_(field.column) {
        buffer_ = revise ? std::string(stored_text.substr(0, static_cast<std::size_t>(field.width)))
                         : std::string(static_cast<std::size_t>(field.width), kNewLineFill);
        // Pads a stored text shorter than the field. Erasing, inserting and overwriting index the
        // buffer at any column of the field, so they need the full width.
        buffer_.resize(static_cast<std::size_t>(field.width), ' ');
    }

    std::string run() {
        display_.locate(field_.row, field_.column);
        display_.print(buffer_);
        set_cursor_shape();
        while (editing_) {
            place_cursor();
            handle(lesson_.pc.wait_key());
        }
        return buffer_;
    }

  private:
    void handle(const pc::Key& key) {
        namespace keys = pc::keys;
        if (key == keys::backspace) {
            // The column may fall one short of the field here; delete_at_cursor tests for that
            // before it uses the column as an index, and puts it back.
            --column_;
            delete_at_cursor();
        } else if (key == keys::enter) {
            editing_ = false;
        } else if (key == keys::tab) {
            // Tab stops are multiples of 8 in screen columns, not counted from the field's start:
            // column 5 goes to 8 and column 8 to 16, but never past the last column.
            column_ = std::min(column_ + kTabStop - column_ % kTabStop, field_.last_column());
        } else if (key == keys::left()) {
            if (column_ > field_.column) --column_;
        } else if (key == keys::right()) {
            if (column_ < field_.last_column()) ++column_;
        } else if (key == keys::insert()) {
            insert_ = !insert_;
            set_cursor_shape();
        } else if (key == keys::del()) {
            delete_at_cursor();
        } else if (key == keys::f(1)) {
            show_help(kConceptsPage);
        } else if (key == keys::f(2)) {
            // The size is tested first, so key[0] is read only from a one-character key. Keys
            // outside the allowed set are ignored without a beep.
            show_help(kWritingPage);
        } else if (key.size() == 1 && setup_.allowed.find(key[0]) != std::string_view::npos) {
            type(key[0]);
        }
    }

    // Removes the character at the cursor; the rest of the line moves left and the fill
    // character comes in at the end. Before the first column (Backspace there) it beeps.
    void delete_at_cursor() {
        if (column_ < field_.column) {
            lesson_.pc.beep();
            column_ = field_.column;
            return;
        }
        buffer_.erase(position(), 1);
        // Restores the width after the erase, with an underscore on a new line and a blank on a
        // revised one.
        buffer_.push_back(fill_);
        rewrite_field();
    }

    void type(char c) {
        if (insert_) {
            buffer_.insert(position(), 1, c);
            // The last character drops out for good: inserting x at the start of a four-column
            // field holding abcd leaves xabc.
            buffer_.pop_back();
            rewrite_field();
        } else {
            buffer_[position()] = c;
            // Prints at the cursor, which run() has placed at column_ before waiting for the key.
            display_.print(std::string_view(&c, 1));
        }
        // At the last column the cursor stays put, so further overwriting replaces that same
        // character.
        column_ = std::min(column_ + 1, field_.last_column());
        if (insert_) place_cursor();
    }

    void show_help(int page) {
        if (setup_.help) show_help_page(lesson_, *setup_.help, page, field_.row, column_);
    }

    void rewrite_field() {
        write_at(lesson_, field_.row, field_.column, buffer_);
        place_cursor();
    }

    void place_cursor() {
        display_.locate(field_.row, column_);
        display_.set_cursor_visible(true);
    }

    // Block cursor in insert mode, underline otherwise.
    void set_cursor_shape() {
        if (insert_)
            display_.set_cursor_shape(1, 7);
        else
            display_.set_cursor_shape(6, 7);
        display_.set_cursor_visible(true);
    }

    std::size_t position() const { return static_cast<std::size_t>(column_ - field_.column); }

    frame::Lesson& lesson_;
    pc::Display& display_;
    // The setup and the field are held by reference and must outlive the editor.
    const AnswerEditorSetup& setup_;
    const AnswerField& field_;
    const char fill_;
    std::string buffer_;
    int column_;
    // Each line gets a new editor, so insert mode does not carry over from the line before.
    bool insert_ = false;
    bool editing_ = true;
};

}  // namespace

std::string edit_answer_field(frame::Lesson& lesson, const AnswerEditorSetup& setup,
                              const AnswerField& field, int line_index, RevisePass& pass,
                              std::string_view stored_text) {
    apply_revise_rule(setup.revise_rule, line_index, pass);
    pc::Display& display = lesson.pc.display;
    display.set_foreground(setup.foreground);
    display.set_background(setup.background);
    if (!setup.help_hint.empty()) write_right_aligned(lesson, 24, setup.help_hint);

    std::string line = LineEditor(lesson, setup, field, pass.revise, stored_text).run();
    // Underscores the learner typed on a new line become blanks as well; on a revised line they
    // are kept.
    if (!pass.revise) std::replace(line.begin(), line.end(), kNewLineFill, ' ');
    // line_index must be a valid index of answer_text whenever stores_answer is set.
    if (setup.stores_answer) lesson.state.answer_text[static_cast<std::size_t>(line_index)] = line;
    return line;
}

}  // namespace modules::writing
