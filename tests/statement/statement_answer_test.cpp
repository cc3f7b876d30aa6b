// The answer block of the customer statement exercise: the question, the empty balloon and
// hint, the line editor's keys, the stored answers, F1 and the replay of the whole script.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/pc/errors.h"
#include "tests/statement/statement_fixture.h"

namespace {

using statement_test::at_column;
using statement_test::kLeftNoteHz;
using statement_test::kRightNoteHz;
using statement_test::StatementRun;

const std::string kUnderscores(25, '_');
const std::vector<std::string> kQuestion{" What did the", "Icustomer say?"};

// The answer balloon of layout 1: x 36 to 260, y 22 to 70; lines on rows 4 to 8, the
// answer fields from column 7.
constexpr int kFirstAnswerRow = 4;
constexpr int kFieldColumn = 7;

TEST(StatementAnswer, ShowsTheQuestionPausesThenOffersFiveEmptyLines) {
    StatementRun r;
    r.state.module_arg4 = "0";
    for (int i = 1; i <= 5; ++i) r.state.work_text_4[i] = "OLD";
    r.script(kQuestion);
    // The question's pause comes even though the block ends on the last record.
    EXPECT_THROW(r.play(" "), pc::KeysExhausted);
    ASSERT_EQ(r.screens_at_waits.size(), 2u);

    EXPECT_EQ(r.row_at_wait(0, 3), at_column(6, "What did the"));
    EXPECT_EQ(r.row_at_wait(0, 4), at_column(6, "customer say?"));
    EXPECT_EQ(r.row_at_wait(0, 25), at_column(28, "Press a key"));

    // The key wait where the scripted learner stopped: the empty balloon and the hint.
    EXPECT_EQ(r.row_at_wait(1, 3), "");
    EXPECT_EQ(r.row_at_wait(1, kFirstAnswerRow),
              at_column(kFieldColumn + 1, kUnderscores.substr(1)));
    for (int row = kFirstAnswerRow + 1; row <= kFirstAnswerRow + 4; ++row)
        EXPECT_EQ(r.row_at_wait(1, row), at_column(kFieldColumn, kUnderscores)) << row;
    EXPECT_EQ(r.row_at_wait(1, 24), at_column(3, "Press the F1 key to re-read the"));
    EXPECT_EQ(r.row_at_wait(1, 25), at_column(3, "customer's statement."));
    EXPECT_EQ(r.answers_at_waits[1], frame::List(5));
    EXPECT_EQ(r.state.work_text_1[3], " _________________________");

    EXPECT_EQ(r.pixel(36, 22), 1);
    EXPECT_EQ(r.pixel(260, 22), 1);
    EXPECT_EQ(r.pixel(36, 21), 0);
    EXPECT_EQ(r.pixel(35, 40), 0);
    EXPECT_EQ(r.pixel(210, 125), 1);  // the tail points at the right speaker
    EXPECT_EQ(r.notes(), std::vector<double>{kRightNoteHz});
}

struct TypingCase {
    const char* name;
    const char* keys;
    std::vector<std::string> answers;
    int beeps;
};

class AnswerTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(AnswerTyping, StoresAndShowsTheAnswers) {
    const TypingCase& c = GetParam();
    StatementRun r;
    r.script(kQuestion);
    r.play(std::string(" ") + c.keys);
    EXPECT_EQ(r.machine.key_script().remaining(), 0u);

    std::vector<std::string> expected = c.answers;
    expected.resize(5);
    EXPECT_EQ(r.answers(), expected);
    EXPECT_EQ(r.beeps(), c.beeps);
    for (int i = 0; i < 5; ++i) {
        const std::string shown = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.row(kFirstAnswerRow + i), shown.empty() ? "" : at_column(kFieldColumn, shown))
            << "line " << i + 1;
    }
    EXPECT_EQ(r.row(24), "");
    EXPECT_EQ(r.row(25), "");
    EXPECT_EQ(r.state.char_code, 13);
    EXPECT_EQ(r.state.next_step, 7);
    EXPECT_EQ(r.state.prompt_position, "2539");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AnswerTyping,
    ::testing::Values(
        TypingCase{"small_letters_upper_cased", "abc{Enter}{Enter}", {"ABC"}, 0},
        TypingCase{
            "other_characters_kept", "Hello, world 1!{Enter}{Enter}", {"HELLO, WORLD 1!"}, 0},
        TypingCase{"twenty_fifth_character_refused",
                   "abcdefghijklmnopqrstuvwxy{Enter}{Enter}",
                   {"ABCDEFGHIJKLMNOPQRSTUVWX"},
                   1},
        TypingCase{"backspace_works_on_a_full_line",
                   "abcdefghijklmnopqrstuvwx{Backspace}z{Enter}{Enter}",
                   {"ABCDEFGHIJKLMNOPQRSTUVWZ"},
                   0},
        TypingCase{"cursor_key_refused_on_a_full_line",
                   "abcdefghijklmnopqrstuvwx{Left}{Enter}{Enter}",
                   {"ABCDEFGHIJKLMNOPQRSTUVWX"},
                   1},
        TypingCase{"backspace_and_enter_on_empty_first_line",
                   "{Backspace}{Enter}a{Enter}{Enter}",
                   {"A"},
                   2},
        TypingCase{"backspace_past_the_start",
                   "ab{Backspace}{Backspace}{Backspace}c{Enter}{Enter}",
                   {"C"},
                   1},
        TypingCase{
            "cursor_keys_and_tab_type_nothing", "a{Left}{Tab}{F2}b{Enter}{Enter}", {"AB"}, 0},
        TypingCase{"empty_second_line_ends", "first{Enter}{Enter}", {"FIRST"}, 0},
        TypingCase{"empty_third_line_ends", "one{Enter}two{Enter}{Enter}", {"ONE", "TWO"}, 0},
        TypingCase{"five_lines_end_without_a_key",
                   "a{Enter}b{Enter}c{Enter}d{Enter}e{Enter}",
                   {"A", "B", "C", "D", "E"},
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatementAnswer, BackspaceRestoresTheUnderscores) {
    StatementRun r;
    r.script(kQuestion);
    EXPECT_THROW(r.play(" ab{Backspace}"), pc::KeysExhausted);
    // "A" stays, the cursor (a blank) stands on the removed "B", the field's underscores follow.
    EXPECT_EQ(r.row_at_wait(1, kFirstAnswerRow),
              at_column(kFieldColumn, "A " + kUnderscores.substr(2)));
}

TEST(StatementAnswer, F1DuringTheThirdLineReplaysTheWholeScript) {
    StatementRun r;
    r.script({">We need faster deliveries.", " What did the", "Icustomer say?", "<That is all."});
    r.play("  one{Enter}two{Enter}th{F1}  x{Enter}{Enter}");
    EXPECT_EQ(r.machine.key_script().remaining(), 0u);
    ASSERT_EQ(r.screens_at_waits.size(), 4u);

    // At the replay's first pause: the two finished answers are kept, the hint is gone.
    EXPECT_EQ(r.answers_at_waits[2], (frame::List{"ONE", "TWO", "", "", ""}));
    EXPECT_EQ(r.row_at_wait(2, 24), "");
    EXPECT_EQ(r.row_at_wait(2, 25), at_column(28, "Press a key"));
    // They are still held at the replay's question, then emptied for the new entry, which is
    // what is handed back.
    EXPECT_EQ(r.answers_at_waits[3], (frame::List{"ONE", "TWO", "", "", ""}));
    EXPECT_EQ(r.answers(), (frame::List{"X", "", "", "", ""}));
    EXPECT_EQ(r.notes(),
              (std::vector<double>{kLeftNoteHz, kRightNoteHz, kLeftNoteHz, kRightNoteHz}));
    // The script ran to its end after F1 and again after the replay's entry.
    EXPECT_EQ(r.row(3), at_column(6, "That is all."));
    EXPECT_EQ(r.state.next_step, 7);
}

TEST(StatementAnswer, F1AtThePauseBeforeTheBalloonOnlyEndsThePause) {
    StatementRun r;
    r.script(kQuestion);
    r.play("{F1}a{Enter}{Enter}");
    EXPECT_EQ(r.machine.key_script().remaining(), 0u);
    EXPECT_EQ(r.answers(), (frame::List{"A", "", "", "", ""}));
    EXPECT_EQ(r.notes(), std::vector<double>{kRightNoteHz});
}

TEST(StatementAnswer, LinesAfterTheLastBlockComeFirstOnTheReplay) {
    StatementRun r;
    r.script({" first line", ">said.", " Q", "I?", " leftover"});
    r.play("  {F1}  x{Enter}{Enter}");
    EXPECT_EQ(r.machine.key_script().remaining(), 0u);
    ASSERT_EQ(r.screens_at_waits.size(), 4u);
    // First play: a two-line balloon.
    EXPECT_EQ(r.row_at_wait(0, 7), at_column(7, "first line"));
    EXPECT_EQ(r.row_at_wait(0, 8), at_column(7, "said."));
    // Replay: the pending line leads the first block.
    EXPECT_EQ(r.row_at_wait(2, 6), at_column(7, "leftover"));
    EXPECT_EQ(r.row_at_wait(2, 7), at_column(7, "first line"));
    EXPECT_EQ(r.row_at_wait(2, 8), at_column(7, "said."));
    EXPECT_EQ(r.row_at_wait(3, 3), at_column(6, "Q"));
    EXPECT_EQ(r.state.work_text_1[1], "leftover");
    EXPECT_EQ(r.answers(), (frame::List{"X", "", "", "", ""}));
}

// A front end with a learner at the keys, on a clock of its own: the learner lets a given
// number of milliseconds pass before each key, and the character under the cursor is noted
// once for every empty poll's length (10 ms) of waiting. A wait ends when the learner types.
class PatientLearner final : public pc::Host {
  public:
    static constexpr int kMsPerNote = 10;
    struct Press {
        int idle_ms;
        pc::Key key;
    };
    explicit PatientLearner(std::vector<Press> presses) : presses_(std::move(presses)) {}
    void watch(const pc::Display& display) { display_ = &display; }

    bool interactive() const override { return true; }
    void present(const pc::Display&) override {}
    void collect_keys(pc::Keyboard& keyboard, int wait_ms) override {
        if (wait_ms <= 0 || next_ >= presses_.size()) return;
        ++waits_[next_];
        const char under_cursor = static_cast<char>(
            display_->graphics().text_cell(display_->cursor_row(), display_->cursor_column()).ch);
        const int until_key = presses_[next_].idle_ms - idle_ms_;
        const int waited = std::min(wait_ms, until_key);
        for (int ms = idle_ms_ / kMsPerNote; ms < (idle_ms_ + waited) / kMsPerNote; ++ms)
            seen_[next_].push_back(under_cursor);
        idle_ms_ += waited;
        if (waited == until_key) {
            keyboard.push(presses_[next_++].key);
            idle_ms_ = 0;
        }
    }
    void sleep_ms(double) override {}
    void play_tone(double, double) override {}

    // What was under the cursor, every 10 ms, while the learner waited to type key `press`.
    const std::string& seen_before(std::size_t press) { return seen_[press]; }
    // How often the program waited idle for key `press`.
    int waits_before(std::size_t press) { return waits_[press]; }

  private:
    std::vector<Press> presses_;
    std::size_t next_ = 0;
    int idle_ms_ = 0;
    std::map<std::size_t, std::string> seen_;
    std::map<std::size_t, int> waits_;
    const pc::Display* display_ = nullptr;
};

TEST(StatementAnswer, TheCursorChangesAfterEveryTwentyFiveEmptyPolls) {
    // A key at once for the pause, then the learner thinks for 600 ms before typing "a".
    PatientLearner learner({{10, " "}, {600, "a"}, {10, "\r"}, {10, "\r"}});
    pc::Machine machine(learner);
    learner.watch(machine.display);
    machine.set_step_ms(0);
    machine.display.set_mode(pc::ScreenMode::graphics, true);
    frame::CourseState state;
    state.prompt_texts[1] = "Press a key";
    state.module_arg1 = "1";
    state.text_first_record = 1;
    state.text_last_record = 2;
    machine.files.open(frame::kCourseTextFile,
                       pc::RecordFile("T.DAT", test_support::records(kQuestion)));
    frame::Lesson lesson{state, machine, std::string(40, ' ')};

    modules::statement_exercise(lesson);

    // 25 polls of 10 ms a blank, 25 an underscore, then a blank again until the key.
    EXPECT_EQ(learner.seen_before(1),
              std::string(25, ' ') + std::string(25, '_') + std::string(10, ' '));
    // The program waited once for each change of the cursor, not once for each poll.
    EXPECT_EQ(learner.waits_before(1), 3);
    EXPECT_EQ(state.work_text_4[1], "A");
}

}  // namespace
