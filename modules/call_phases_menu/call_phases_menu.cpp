/*
 * Draws four stacked boxes on the text screen and, for variant "1", runs a loop that shows pages
 * of course text beside them. CallPhasesMenu lives for one run: run() sets up the screen, then
 * acts on the argument. Pages have no index, so each is found by reading from the first record
 * through the pages before it; the last one read stays in the lesson's text_lines, from where it
 * is printed. ask_phase_choice reports back to the loop through chosen_page_.
 */
#include "modules/call_phases_menu/call_phases_menu.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "frame/course_text.h"
#include "frame/keys.h"
#include "frame/screen.h"
#include "modules/call_phases_menu/description.h"
#include "platform/pc/errors.h"

namespace modules {
namespace {

constexpr char kLowerHalfBlock = '\xDC';  // 220
constexpr char kFullBlock = '\xDB';       // 219
constexpr char kUpperHalfBlock = '\xDF';  // 223
constexpr char kDownArrow = '\x19';       // 25

constexpr int kBoxWidth = 26;
constexpr int kShadowColour = 14;
constexpr int kTitleColour = 14;
constexpr long kShortPauseCount = 500;

// The three 26-character texts of each phase box, blanks included.
struct PhaseBoxText {
    std::string_view title, line_2, line_3;
};
constexpr std::array<PhaseBoxText, 4> kPhaseBoxes{{
    {"        PHASE ONE         ", "   Establishing Rapport   ", "    with Your Customer    "},
    {"        PHASE TWO         ", "   Determining Customer   ", "  Objectives & Situation  "},
    {"        PHASE THREE       ", "      Recommending a      ", "      Customer Action     "},
    {"        PHASE FOUR        ", "     Obtaining Customer   ", "         Commitment       "},
}};
// Checked at compile time because the right shadow has the fixed column 29: a shorter text would
// leave a gap before it, and a longer one would run into it.
constexpr bool all_box_texts_fit() {
    for (const auto& box : kPhaseBoxes)
        if (box.title.size() != kBoxWidth || box.line_2.size() != kBoxWidth ||
            box.line_3.size() != kBoxWidth)
            return false;
    return true;
}
static_assert(all_box_texts_fit());

struct BoxColours {
    int box;   // background of the box
    int text;  // foreground of lines 2 and 3
};
constexpr BoxColours kNormalBox{2, 0};
constexpr BoxColours kHighlightedBox{3, 15};

// Colour codes 229, 230 and 231 in the pages' text select these foregrounds.
constexpr int kColourCodeThreshold = 228;
constexpr std::array<int, 3> kColourCodeTable{14, 14, 15};

using phases_menu::kFirstPhasePage;
using phases_menu::kIntroductionPage;
using phases_menu::kMenuPage;
using phases_menu::kPageRow;
using phases_menu::kPanelFirstRow;
using phases_menu::kPanelLastRow;
using phases_menu::kPanelWidth;

constexpr int kPanelColumn = 40;
// One past the last page, so it cannot be mistaken for a phase's page, 3 to 6.
constexpr int kMenuEnded = 7;  // the chosen page after choice 5

// Written from column 37, the 42 characters put the three underscores on columns 76 to 78; the
// typed digit replaces the middle one.
constexpr std::string_view kChoicePrompt = "Type 1, 2, 3, 4, or Type 5 to continue ___";
constexpr std::string_view kRetryMessage = "PLEASE TRY AGAIN";

int whole(frame::Number value) { return static_cast<int>(frame::round_whole(value)); }

class CallPhasesMenu {
  public:
    explicit CallPhasesMenu(frame::Lesson& lesson)
        : lesson_(lesson), state_(lesson.state), display_(lesson.pc.display) {}

    void run() {
        set_up_screen();
        show_variant(state_.module_arg1);
    }

  private:
    void set_up_screen() {
        record_pointer_ = first_record();
        frame::TextScreenSetUp setup;
        setup.foreground = 0;
        setup.background = 0;
        setup.border = 0;
        frame::set_up_text_screen(lesson_, setup);
        display_.locate(1, 1);
        display_.set_cursor_visible(false);
    }

    // The variants compare the argument exactly: "01", " 1" or "" draw nothing.
    void show_variant(const std::string& variant) {
        if (variant == "1") {
            interactive_menu();
        } else if (variant == "2") {
            short_pause();
        } else if (variant == "3") {
            draw_phase_diagram(2);
        } else if (variant == "4") {
            draw_phase_diagram(3);
        } else if (variant == "5") {
            draw_phase_diagram(4);
        } else if (variant == "6" || variant == "10") {
            draw_phase_diagram(0);
        } else if (variant == "7" || variant == "8" || variant == "9") {
            // Box 1 is left out, and with it the title line, which draw_phase_box writes only for
            // box 1.
            const int last_box = variant == "7" ? 2 : variant == "8" ? 3 : 4;
            short_pause();
            for (int k = 2; k <= last_box; ++k) draw_phase_box(k, true);
        }
    }

    void interactive_menu() {
        draw_phase_diagram(0);
        show_page(kIntroductionPage, kPageRow, false);
        continue_pause();
        run_through_phases();
        continue_pause();
        // Each round that goes on ends with the diagram unlit again, since show_phase lit a box.
        for (;;) {
            show_page(kMenuPage, kPanelFirstRow, true);
            ask_phase_choice();
            if (chosen_page_ == kMenuEnded) break;
            continue_pause();
            draw_phase_diagram(0);
        }
    }

    void run_through_phases() {
        for (int k = 1; k <= 4; ++k) {
            draw_phase_diagram(k);
            short_pause();
        }
        draw_phase_diagram(0);
    }

    // --- the phase diagram ---

    void write_at(int row, int column, std::string_view text, int foreground, int background) {
        display_.set_foreground(foreground);
        display_.set_background(background);
        display_.locate(row, column);
        display_.print(text);
    }

    // k must be 1 to 4, as it indexes kPhaseBoxes. Box 3 starts on row 3 + 5 * 2 = 13: its
    // half-block top edge is there, its texts are on rows 14 to 16 and its lower shadow is on row
    // 17.
    void draw_phase_box(int k, bool highlighted) {
        const PhaseBoxText& text = kPhaseBoxes[k - 1];
        const BoxColours colours = highlighted ? kHighlightedBox : kNormalBox;
        const int top = 3 + 5 * (k - 1);
        const std::string_view shadow_block(&kFullBlock, 1);
        if (k == 1) write_at(2, 10, "CALL PHASES", kTitleColour, 0);
        write_at(top, 3, std::string(kBoxWidth, kLowerHalfBlock), colours.box, 0);
        write_at(top + 1, 3, text.title, kTitleColour, colours.box);
        write_at(top + 1, 29, shadow_block, kShadowColour, 0);
        write_at(top + 2, 3, text.line_2, colours.text, colours.box);
        write_at(top + 2, 29, shadow_block, kShadowColour, 0);
        write_at(top + 3, 3, text.line_3, colours.text, colours.box);
        write_at(top + 3, 29, shadow_block, kShadowColour, 0);
        write_at(top + 4, 4, std::string(kBoxWidth, kUpperHalfBlock), kShadowColour, 0);
        // Comes after the lower shadow because it replaces one of that row's blocks.
        write_at(top + 4, 15, std::string_view(&kDownArrow, 1), kShadowColour, colours.box);
    }

    // Boxes 1 to 4, box `highlighted` lit (0 lights none).
    void draw_phase_diagram(int highlighted) {
        for (int k = 1; k <= 4; ++k) draw_phase_box(k, k == highlighted);
    }

    // --- pages of course text ---

    int first_record() const { return whole(state_.text_first_record); }

    // Leaves page number `pages` in text_lines; earlier pages are read only to move the pointer
    // past them. Lines of a longer earlier page can remain beyond text_line_count, so loops over
    // the lines must stop at shown_line_count().
    void read_pages_from_start(int pages) {
        record_pointer_ = first_record();
        for (int i = 0; i < pages; ++i) read_menu_page(lesson_, record_pointer_);
    }

    int shown_line_count() const { return menu_page_shown_lines(state_); }

    // Blanks all the panel's rows, not just those about to be written, because the menu page
    // starts on row 2 and the others on row 6.
    void clear_text_panel() {
        for (int row = kPanelFirstRow; row <= kPanelLastRow; ++row)
            write_at(row, kPanelColumn, std::string(kPanelWidth, ' '), 0, 0);
    }

    // The page without its colour-code column: characters 2 to 40 of each line.
    void show_plain_page(int row) {
        clear_text_panel();
        for (int i = 1; i <= shown_line_count(); ++i) {
            const std::string& line = state_.text_lines[i];
            display_.set_border(0);
            // The size test keeps substr(1) from throwing on an empty line. A 40-character record
            // leaves 39 characters, the panel's width.
            write_at(row++, kPanelColumn, line.size() > 1 ? std::string_view(line).substr(1) : "",
                     15, 0);
        }
        record_pointer_ = first_record();
    }

    // The page whole, with ">" shown as a blank and codes 229-231 switching the foreground;
    // the colour carries over from one line to the next.
    void show_coded_page(int row) {
        clear_text_panel();
        display_.set_foreground(15);
        display_.set_background(0);
        frame::MarkerRule markers;
        markers.threshold = kColourCodeThreshold;
        markers.greater_than_as_blank = true;
        markers.apply = [this](int k) {
            // k is the code less the threshold: 229 gives 1 and the first entry, 231 gives 3 and
            // the last. A higher code leaves the foreground as it is.
            if (k >= 1 && k <= static_cast<int>(kColourCodeTable.size()))
                display_.set_foreground(kColourCodeTable[k - 1]);
        };
        for (int i = 1; i <= shown_line_count(); ++i, ++row) {
            const std::string& line = state_.text_lines[i];
            // A blank record still takes up its row; only the printing is skipped, as the panel is
            // already blank there.
            if (line == std::string(pc::RecordFile::record_length, ' ')) continue;
            display_.locate(row, kPanelColumn);
            frame::print_with_markers(lesson_, line, markers);
        }
        record_pointer_ = first_record();
    }

    void show_page(int page, int row, bool coded) {
        read_pages_from_start(page);
        if (coded)
            show_coded_page(row);
        else
            show_plain_page(row);
    }

    // --- pauses and the phase choice ---

    void short_pause() { frame::count_pause(lesson_, kShortPauseCount); }

    void continue_pause() {
        frame::PauseStyle style;
        style.right_edge = 78;
        style.foreground = whole(state_.colour_14);
        style.background = 0;
        style.hide_cursor = true;
        style.discard = frame::PauseStyle::Discard::before_each_read;
        frame::bottom_line_pause(lesson_, state_.pause_message, style);
    }

    void clear_row(int row) {
        display_.locate(row, 1);
        display_.print(std::string(79, ' '));
    }

    static bool is_choice_key(const pc::Key& key) {
        return !key.empty() && key[0] >= '1' && key[0] <= '5';
    }

    // Repeats until the key is a digit from 1 to 5. After another key the prompt has to be written
    // again, because clear_row(25) wiped it. The result goes out through chosen_page_: typing 2
    // sets page 4, typing 5 sets kMenuEnded.
    void ask_phase_choice() {
        pc::Key key;
        for (;;) {
            display_.set_foreground(0);
            display_.set_background(0);
            write_at(25, 37, kChoicePrompt, whole(state_.colour_14), 0);
            lesson_.pc.discard_keys();
            display_.locate(25, 77);
            display_.set_cursor_visible(false);
            key = frame::read_key(lesson_);
            if (is_choice_key(key)) break;
            clear_row(25);
            display_.set_foreground(whole(state_.colour_12));
            display_.set_background(0);
            lesson_.pc.beep();
            display_.locate(24, 63);
            display_.print(kRetryMessage);
            short_pause();
            clear_row(24);
        }
        display_.locate(25, 77);
        display_.print(key.substr(0, 1));
        // Keeps the typed digit in view for a moment before rows 24 and 25 are blanked.
        short_pause();
        write_at(24, 47, std::string(32, ' '), 0, 0);
        write_at(25, 32, std::string(47, ' '), 0, 0);
        const int choice = key[0] - '0';
        if (choice <= 4)
            show_phase(choice);
        else
            chosen_page_ = kMenuEnded;
        display_.locate(1, 1);
        display_.set_cursor_visible(false);
    }

    // Phase k: its box lit, and page k + 2 beside the diagram. The phase-two page has the
    // case's substitutions put in and is re-wrapped to the panel's 39 columns.
    void show_phase(int k) {
        display_.locate(1, 1);
        draw_phase_diagram(k);
        read_pages_from_start(kFirstPhasePage + k - 1);
        // Has to stand between the read and the display, since it works on the lines the read left
        // in the state.
        if (k == phases_menu::kRewrappedPhase) frame::substitute_and_rewrap(state_, 1, kPanelWidth);
        show_coded_page(kPageRow);
        chosen_page_ = kFirstPhasePage + k - 1;
    }

    frame::Lesson& lesson_;
    frame::CourseState& state_;
    pc::Display& display_;
    // The record where the next page read starts; read_menu_page moves it on by reference.
    int record_pointer_ = 0;
    // Set by ask_phase_choice or show_phase, and tested by interactive_menu to end its loop.
    int chosen_page_ = 0;
};

}  // namespace

// From pointer 10, text in records 10 to 13 and a ">" in 14 give four lines and leave the pointer
// at 15. If text_last_record were 12, records 10 and 11 would be the lines and the pointer would
// end at 13.
void read_menu_page(frame::Lesson& lesson, int& pointer) {
    const int last = whole(lesson.state.text_last_record);
    // A page read that starts at or past the end of the range looks at one record that it
    // never uses; where that record lies past the end of the file, it reads as blanks.
    auto read_record_at = [&](int n) {
        if (n >= last && n > lesson.pc.files.get(frame::kCourseTextFile).record_count())
            lesson.record.assign(pc::RecordFile::record_length, ' ');
        else
            lesson.read_record(n);
    };
    const int start = pointer;
    int n = 0;
    read_record_at(pointer);
    while (lesson.record[0] != '>' && pointer < last) {
        // Lines are stored from index 1, so kTextLineCount - 1 is the highest usable index; the
        // test comes before the write so that a long page cannot store past it.
        if (++n >= frame::kTextLineCount)
            throw pc::CourseDataError("call phases menu: the page that starts at record " +
                                      std::to_string(start) + " has more than " +
                                      std::to_string(frame::kTextLineCount - 1) +
                                      " lines; end it sooner with a \">\" record");
        lesson.state.text_lines[n] = lesson.record;
        read_record_at(++pointer);
    }
    ++pointer;
    lesson.state.text_line_count = static_cast<frame::Number>(n);
}

// Five lines read give four to show. An empty page would give -1, which the lower bound turns into
// 0.
int menu_page_shown_lines(const frame::CourseState& state) {
    return std::max(0, whole(state.text_line_count) - 1);
}

void call_phases_menu(frame::Lesson& lesson) {
    frame::start_up_wait(lesson);
    // A quit during the start-up wait skips the menu but still reaches the hand-back below.
    if (!lesson.quit_requested()) CallPhasesMenu(lesson).run();
    lesson.start_return_program();
}

}  // namespace modules
