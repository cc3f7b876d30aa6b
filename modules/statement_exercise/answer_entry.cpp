#include <optional>
#include <string>

#include "modules/statement_exercise/scene.h"

namespace modules::statement {
namespace {

// Five answer lines of at most 24 characters each.
constexpr int kAnswerLines = 5;
constexpr int kAnswerWidth = 24;
// One blank and 25 underscores: an empty answer line in the balloon.
constexpr std::string_view kEmptyAnswerLine = " _________________________";
// The answer balloon is as wide as for 27 characters, whatever the empty line's length.
constexpr int kAnswerBalloonWidth = 27;

// The cursor changes between a blank and an underscore after this many empty keyboard polls.
constexpr int kBlinkPolls = 25;
// On a front end with a learner at the keys one empty poll stands for this long, so that the
// cursor changes every quarter second, about twice a second each way.
constexpr int kMsPerPoll = 10;

// A key that types a character: not a two-character key and not a control character.
bool types_a_character(const pc::Key& key) {
    if (key.size() != 1) return false;
    const auto code = static_cast<unsigned char>(key[0]);
    return code >= 32 && code != 127;
}

// Waits for a key until the cursor is due to change: the kBlinkPolls empty polls are one idle
// wait of their whole length in the front end, which ends as soon as a key comes, so the
// cursor keeps its rhythm while the process wakes only when there is something to do. A
// scripted learner whose keys have run out ends the run at once (the machine's key wait
// reports it) instead of blinking forever.
std::optional<pc::Key> poll_for_blink(frame::Lesson& lesson) {
    lesson.pc.present();
    if (auto key = lesson.pc.poll_key()) return key;
    if (!lesson.pc.host().interactive()) return lesson.pc.wait_key();
    lesson.pc.host().collect_keys(lesson.pc.keyboard, kBlinkPolls * kMsPerPoll);
    return lesson.pc.poll_key();
}

// Lets the learner type one answer line in the field that starts at (row, start); returns
// the typed text, or the empty text for an empty line or when F1 asked to re-read.
std::string edit_answer_line(Scene& scene, int row, int start, int width) {
    frame::Lesson& lesson = scene.lesson;
    frame::CourseState& s = lesson.state;
    std::string typed;
    int column = start;
    char cursor = ' ';
    for (;;) {
        print_at(lesson, row, column, std::string_view(&cursor, 1));
        lesson.pc.display.locate(row, column);

        std::optional<pc::Key> key = poll_for_blink(lesson);
        if (!key) {
            cursor = cursor == ' ' ? '_' : ' ';
            continue;
        }
        if (*key == pc::keys::f(1)) {
            scene.reread = s.true_value;
            return "";
        }
        int code = static_cast<unsigned char>((*key)[0]);
        if (code >= 'a' && code <= 'z') {
            code -= 32;
            key = pc::Key(1, static_cast<char>(code));
        }
        s.char_code = static_cast<frame::Number>(code);

        const bool line_empty = column == start;
        if (*key == pc::keys::backspace) {
            if (line_empty) {
                lesson.pc.beep();
                continue;
            }
            typed.resize(static_cast<std::size_t>(column - start - 1));
            --column;
            print_at(lesson, row, column, "__");
            continue;
        }
        if (*key == pc::keys::enter && line_empty && row == scene.first_answer_row) {
            lesson.pc.beep();  // the first answer may not be empty
            continue;
        }
        if (*key != pc::keys::enter && column >= start + width) {
            lesson.pc.beep();  // the line is full
            continue;
        }
        if (*key == pc::keys::enter) {
            print_at(lesson, row, start,
                     typed + std::string(static_cast<std::size_t>(width + 1) - typed.size(), ' '));
            return typed;
        }
        if (!types_a_character(*key)) continue;  // cursor and function keys type nothing
        typed += *key;
        print_at(lesson, row, column, *key);
        ++column;
    }
}

}  // namespace

void answer_block(Scene& scene, int record) {
    frame::Lesson& lesson = scene.lesson;
    frame::CourseState& s = lesson.state;

    // The question.
    scene.answer_entry = s.true_value;
    const int question_lines = take_block(scene);
    erase_balloon(scene);
    scene.text_row = 3;
    scene.text_column = 6;
    print_block(scene, question_lines);
    pause_after_block(scene, record);

    // The empty answer balloon and the hint.
    for (int i = 1; i <= kAnswerLines; ++i) {
        s.work_text_1[static_cast<std::size_t>(i)] = kEmptyAnswerLine;
        s.work_text_4[static_cast<std::size_t>(i)].clear();
    }
    draw_balloon(scene, kAnswerLines, kAnswerBalloonWidth, Speaker::right);
    scene.first_answer_row = scene.text_row;
    const int field_start = scene.text_column + 1;
    print_block(scene, kAnswerLines);
    print_at(lesson, 24, 3, "Press the F1 key to re-read the");
    print_at(lesson, 25, 3, "customer's statement.");

    // The answers, until an empty line, F1 or the fifth line.
    const int first_row = scene.first_answer_row;
    for (int row = first_row; row < first_row + kAnswerLines; ++row) {
        std::string answer = edit_answer_line(scene, row, field_start, kAnswerWidth);
        if (answer.empty()) break;
        s.work_text_4[static_cast<std::size_t>(row - first_row + 1)] = std::move(answer);
    }

    // The answers as stored, without the remaining underscores, the cursor or the hint.
    for (int i = 1; i <= kAnswerLines; ++i) {
        std::string shown = s.work_text_4[static_cast<std::size_t>(i)];
        shown.resize(kAnswerWidth + 1, ' ');
        print_at(lesson, first_row + i - 1, field_start, shown);
    }
    scene.answer_entry = s.false_value;
    lesson.pc.display.graphics().filled_box(1, 182, 319, 199, 0);
}

}  // namespace modules::statement
