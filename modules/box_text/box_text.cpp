/*
 * Shows course text in and around a chain of solid boxes, then hands control back to the calling
 * program. box_text runs a BoxText object, which looks up the layout and steps through it: draw a
 * box, set the text place and colours, load a block of records and print it over the box, move the
 * box, pause. The loaders share one running record number, so blocks are used up strictly in file
 * order. Lines pass from loader to printer through text_lines and text_line_count in the course
 * state.
 */
#include "modules/box_text/box_text.h"

#include <string>

#include "frame/keys.h"
#include "frame/screen.h"
#include "modules/box_text/description.h"
#include "platform/pc/errors.h"

namespace modules {
namespace {

constexpr char kFillCharacter = '\xDB';  // 219, the full block
// Lines are stored from index 1, so the last usable index is one below the array's count.
constexpr int kMaxLines = frame::kTextLineCount - 1;

int whole(frame::Number value) { return static_cast<int>(frame::round_whole(value)); }

// Text of nothing but blanks becomes empty; "AB  " becomes "AB".
std::string without_trailing_blanks(const std::string& text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// All four edges belong to the box: left 10 and right 20 make it 11 columns wide.
struct Box {
    int top = 0, bottom = 0, left = 0, right = 0;
    int colour = 0;

    // Down by s rows and right by 2 s columns.
    void move(int s) {
        top += s;
        bottom += s;
        left += 2 * s;
        right += 2 * s;
    }
};

// Serves a single run. Each layout sets the screen up first, and for each block calls place_text
// before the loader, because the loader prints at once with whatever place and colours are then
// stored.
class BoxText {
  public:
    explicit BoxText(frame::Lesson& lesson)
        : lesson_(lesson), state_(lesson.state), display_(lesson.pc.display) {}

    void run() {
        record_ = whole(state_.text_first_record);
        const boxes::BoxLayout* layout =
            boxes::layout(frame::round_whole(frame::numeric_value(state_.module_arg1)));
        // An unknown layout number draws nothing; box_text still hands back as usual.
        if (layout == nullptr) return;
        layout_ = *layout;
        switch (layout_.number) {
            case 1:
                layout_1();
                break;
            case 2:
                layout_2();
                break;
            case 3:
                layout_3();
                break;
            default:
                break;
        }
    }

  private:
    // One text block above, two boxes with a pause between them, and a block below.
    void layout_1() {
        set_up_screen();
        first_box(1);
        place_text(layout_.above_row, 1);
        text_foreground_ = 15;
        text_background_ = 1;
        load_paired_record_block();
        draw_box();
        place_text(box_.top, box_.left + 1);
        // The paired loader has just set the background to 0, so it must be changed to the box
        // colour or the text would stand on black strips.
        text_background_ = box_.colour;
        load_single_record_block();
        box_.move(layout_.step);
        pause();
        box_.colour = 4;
        text_background_ = 4;
        draw_box();
        place_text(box_.top, box_.left + 1);
        load_single_record_block();
        // The loader called next resets the colours to 15 on 0, so the block below does not take
        // over the box's background.
        place_text(layout_.below_row, 1);
        load_paired_record_block();
    }

    // Five boxes in green and blue; the text foreground stays as it started (0).
    void layout_2() {
        set_up_screen();
        first_box(2);
        for (int k = 1; k <= layout_.boxes; ++k) {
            draw_box();
            place_text(box_.top, box_.left + 1);
            // Taken while box_.colour is still that of the box on screen; the swap below is for
            // the next one.
            text_background_ = box_.colour;
            load_single_record_block();
            // Swaps 2 and 1, so the boxes go green, blue, green and so on.
            box_.colour = 3 - box_.colour;
            box_.move(layout_.step);
            // No pause follows the last box, since no further box has to wait for the reader.
            if (k != layout_.boxes) pause();
        }
    }

    // A text block above three boxes in green, blue and green.
    void layout_3() {
        set_up_screen();
        first_box(2);
        place_text(layout_.above_row, 1);
        load_paired_record_block();
        for (int k = 1; k <= layout_.boxes; ++k) {
            draw_box();
            place_text(box_.top, box_.left + 1);
            text_foreground_ = 15;
            // The background is copied before the swap on the next line, because the text is
            // printed only after box_.colour already belongs to the next box.
            text_background_ = box_.colour;
            box_.colour = 3 - box_.colour;
            load_single_record_block();
            box_.move(layout_.step);
            if (k != layout_.boxes) pause();
        }
    }

    // The layout's first box in `colour`.
    void first_box(int colour) {
        box_ = {layout_.top, layout_.bottom, layout_.left, layout_.right, colour};
    }

    void set_up_screen() {
        frame::TextScreenSetUp setup;
        setup.colour_signal = false;
        setup.page_zero = true;
        setup.foreground = 15;
        setup.background = 0;
        setup.border = 0;
        frame::set_up_text_screen(lesson_, setup);
    }

    void place_text(int row, int column) {
        text_row_ = row;
        text_column_ = column;
    }

    // A full block covers its whole cell, so the foreground alone gives the box its colour. The
    // box must be drawn before its text, which it would otherwise cover.
    void draw_box() {
        display_.set_foreground(box_.colour);
        const std::string fill(box_.right - box_.left + 1, kFillCharacter);
        for (int row = box_.top; row <= box_.bottom; ++row) {
            display_.locate(row, box_.left);
            display_.set_cursor_visible(false);
            display_.print(fill);
        }
    }

    int last_record() const { return whole(state_.text_last_record); }

    // The readers look one record ahead; a look-ahead past the end of the range that also
    // lies past the end of the file is never used, so it reads as blanks.
    void read_record_at(int n) {
        // With a last record of 40 in a 40-record file, reading 41 gives blanks; in a 50-record
        // file the real record 41 is read. The blanks keep record[0] valid, and the range test
        // then ends the loader's loop.
        if (n > last_record() && n > lesson_.pc.files.get(frame::kCourseTextFile).record_count()) {
            lesson_.record.assign(pc::RecordFile::record_length, ' ');
            return;
        }
        lesson_.read_record(n);
    }

    void add_line(int& n, std::string line) {
        // Counts up before storing, so the first line goes to index 1, and throws before a write
        // could pass the end of text_lines.
        if (++n > kMaxLines)
            throw pc::CourseDataError(
                "box text: the block that ends before record " + std::to_string(record_) +
                " needs more than 85 lines; end it sooner with a \">\" record");
        state_.text_lines[n] = std::move(line);
    }

    // One record per line, kept whole; the block's ">" record is stepped over.
    void load_single_record_block() {
        int n = 0;
        read_record_at(record_);
        // With text in records 10 to 12 and ">" in 13, this stores 3 lines and leaves record_ at
        // 14 for the next block. Once record_ has passed the last record, later blocks come out
        // empty.
        while (lesson_.record[0] != '>' && record_ <= last_record()) {
            add_line(n, lesson_.record);
            read_record_at(++record_);
        }
        ++record_;
        state_.text_line_count = static_cast<frame::Number>(n);
        print_block();
    }

    // Two records per line, trailing blanks of the first removed. Unlike the shared section
    // reader, a pair that starts at text_last_record is still read.
    void load_paired_record_block() {
        // This loader chooses its own colours, replacing whatever the layout stored before the
        // call.
        text_foreground_ = 15;
        text_background_ = 0;
        int n = 0;
        read_record_at(record_);
        while (lesson_.record[0] != '>' && record_ <= last_record()) {
            // Kept as a copy because the next read overwrites lesson_.record.
            const std::string first_half = without_trailing_blanks(lesson_.record);
            read_record_at(++record_);
            // The second half is not tested for ">", so an even number of records must stand
            // before the closing one. Records 1 to 4 followed by ">" in 5 give 2 lines and leave
            // record_ at 6.
            add_line(n, first_half + lesson_.record);
            read_record_at(++record_);
        }
        ++record_;
        state_.text_line_count = static_cast<frame::Number>(n);
        print_block();
    }

    void print_block() {
        display_.set_foreground(text_foreground_);
        display_.set_background(text_background_);
        const int count = whole(state_.text_line_count);
        for (int i = 1; i <= count; ++i) {
            display_.locate(text_row_ + i - 1, text_column_);
            display_.print(state_.text_lines[i]);
        }
    }

    // The continue prompt of the driver's pause code, until the space bar is pressed.
    void pause() {
        const int code = whole(state_.pause_code);
        // The code is used directly as an index into prompt_texts, so both ends are checked first;
        // 0 is a valid code.
        if (code < 0 || code >= static_cast<int>(state_.prompt_texts.size()))
            throw pc::CourseDataError(
                "box text: pause_code " + std::to_string(code) +
                " has no entry in prompt_texts; give the course a prompt for it");
        frame::PauseStyle style;
        style.right_edge = 78;
        style.space_only = true;
        style.foreground = whole(state_.colour_15);
        style.background = 0;
        style.discard = frame::PauseStyle::Discard::once_before_printing;
        frame::bottom_line_pause(lesson_, state_.prompt_texts[code], style);
    }

    frame::Lesson& lesson_;
    frame::CourseState& state_;
    pc::Display& display_;
    boxes::BoxLayout layout_{};
    // The box to draw next: it is moved on as soon as the current one has its text.
    Box box_;
    int text_row_ = 0, text_column_ = 0;
    int text_foreground_ = 0, text_background_ = 0;
    // The next record to read; set once in run() and only ever moved forward.
    int record_ = 0;
};

}  // namespace

// The work is skipped when a quit was requested during the wait, but the return program is started
// either way. A CourseDataError passes straight through, before next_step is set.
void box_text(frame::Lesson& lesson) {
    frame::CourseState& s = lesson.state;
    frame::start_up_wait(lesson);
    if (!lesson.quit_requested()) {
        BoxText(lesson).run();
        s.next_step = s.handback_code;
        s.prompt_position = "2579";
    }
    lesson.start_return_program();
}

}  // namespace modules
