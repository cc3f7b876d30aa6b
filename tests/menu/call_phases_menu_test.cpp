// The call phases menu: the box diagram, the display-only variants, the introduction, the
// run-through, the menu page with its colour codes, the phase choice and the hand-back.
#include "modules/call_phases_menu/call_phases_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/menu/menu_support.h"
#include "tests/support/case_names.h"
#include "tests/support/lesson_fixture.h"

namespace {

using menu_test::cell;
using menu_test::RecordingFixture;
using menu_test::text_at;
using test_support::LessonFixture;

constexpr int kPauseMessageColour = 11;  // colour_14
constexpr int kRetryColour = 12;         // colour_12
const std::string kPauseMessage =
    "Please strike any key when you are ready to go on.";  // columns 29-78

int box_top(int k) { return 3 + 5 * (k - 1); }

// "T" when the title is drawn, "-" when not; then per box "N" normal, "H" highlighted, "-" absent.
std::string diagram(const pc::Display& d) {
    std::string out = text_at(d, 2, 10, 20) == "CALL PHASES" ? "T" : "-";
    for (int k = 1; k <= 4; ++k) {
        const pc::Cell& c = cell(d, box_top(k) + 1, 3);
        const bool drawn = cell(d, box_top(k), 3).ch == 220;
        out += !drawn ? '-' : c.bg == 3 ? 'H' : c.bg == 2 ? 'N' : '?';
    }
    return out;
}

// Records 1-25: the introduction, the menu page and the four phase pages, each ended by a
// line that the menu reads but never shows.
std::vector<std::string> menu_text() {
    return {
        "*Welcome to the call phases.",       // 1  page 1
        "*Four phases make one sales call.",  // 2
        "*never shown",                       // 3
        ">",                                  // 4
        " Choose a phase:",                   // 5  page 2
        "\xE5Phase one>rapport",              // 6
        "",                                   // 7
        " carried colour",                    // 8
        "\xE7"
        "Back to white",                          // 9
        " never shown",                           // 10
        ">",                                      // 11
        " First phase page",                      // 12 page 3
        " never shown",                           // 13
        ">",                                      // 14
        " Ask &3 what the firm wants to reach.",  // 15 page 4
        "",                                       // 16
        ">",                                      // 17
        " Third phase &3 as typed",               // 18 page 5
        " never shown",                           // 19
        ">",                                      // 20
        " Fourth phase page",                     // 21 page 6
        " never shown",                           // 22
        ">",                                      // 23
        "after the last page",                    // 24
        "the last record of the range",           // 25
    };
}

template <class Fixture>
void set_up_menu(Fixture& f, const std::string& variant = "1") {
    f.open_text(menu_text());
    f.state.text_first_record = 1;
    f.state.text_last_record = 25;
    f.state.module_arg1 = variant;
    f.state.colour_14 = kPauseMessageColour;
    f.state.colour_12 = kRetryColour;
    f.state.pause_message = kPauseMessage;
    f.state.prompt_position = "2471";
    f.state.substitutions[3] = "the purchasing manager of Northwind";
}

// The screen at every key wait, with the clock at that moment.
struct Waits {
    std::vector<pc::Display> screens;
    std::vector<double> clock_ms;
    void watch(pc::Machine& machine) {
        machine.set_key_wait_hook([this](const pc::Machine& m) {
            screens.push_back(m.display);
            clock_ms.push_back(m.clock_ms());
        });
    }
};

// --- the diagram ---

std::string box_row(std::string_view inside) { return "  " + std::string(inside) + "\xDB"; }

TEST(PhaseDiagram, BoxesHaveTheirTextsBlocksAndShadow) {
    LessonFixture f;
    set_up_menu(f, "3");
    f.run(modules::call_phases_menu);
    const std::vector<std::string> expected_bytes = {
        "         CALL PHASES",
        "  " + std::string(26, '\xDC'),
        box_row("        PHASE ONE         "),
        box_row("   Establishing Rapport   "),
        box_row("    with Your Customer    "),
        "   " + std::string(11, '\xDF') + "\x19" + std::string(14, '\xDF'),
        "  " + std::string(26, '\xDC'),
        box_row("        PHASE TWO         "),
        box_row("   Determining Customer   "),
        box_row("  Objectives & Situation  "),
        "   " + std::string(11, '\xDF') + "\x19" + std::string(14, '\xDF'),
        "  " + std::string(26, '\xDC'),
        box_row("        PHASE THREE       "),
        box_row("      Recommending a      "),
        box_row("      Customer Action     "),
        "   " + std::string(11, '\xDF') + "\x19" + std::string(14, '\xDF'),
        "  " + std::string(26, '\xDC'),
        box_row("        PHASE FOUR        "),
        box_row("     Obtaining Customer   "),
        box_row("         Commitment       "),
        "   " + std::string(11, '\xDF') + "\x19" + std::string(14, '\xDF'),
    };
    for (int r = 2; r <= 22; ++r) {
        std::string expected = pc::cp437_to_utf8(expected_bytes[r - 2]);
        while (!expected.empty() && expected.back() == ' ') expected.pop_back();
        EXPECT_EQ(f.row(r), expected) << "row " << r;
    }
    EXPECT_EQ(f.row(1), "");
    EXPECT_EQ(f.row(23), "");
}

struct CellColour {
    int row_offset, column, fg, bg;
};

TEST(PhaseDiagram, NormalAndHighlightedColours) {
    LessonFixture f;
    set_up_menu(f, "3");  // box 2 highlighted
    f.run(modules::call_phases_menu);
    const pc::Display& d = f.machine.display;
    EXPECT_EQ(cell(d, 2, 10).fg, 14);
    EXPECT_EQ(cell(d, 2, 10).bg, 0);
    // Offsets from the box's top row; the box colour is 2 (normal) or 3 (highlighted), the
    // text of lines 2 and 3 is 0 (normal) or 15 (highlighted); -1 stands for the box colour,
    // -2 for the text colour.
    const std::vector<CellColour> layout = {
        {0, 3, -1, 0},  {0, 28, -1, 0},  {1, 3, 14, -1},  {1, 28, 14, -1}, {1, 29, 14, 0},
        {2, 3, -2, -1}, {2, 29, 14, 0},  {3, 28, -2, -1}, {3, 29, 14, 0},  {4, 4, 14, 0},
        {4, 29, 14, 0}, {4, 15, 14, -1}, {4, 14, 14, 0},  {4, 16, 14, 0},
    };
    for (int k = 1; k <= 4; ++k) {
        const bool lit = k == 2;
        const int box = lit ? 3 : 2, text = lit ? 15 : 0;
        for (const auto& c : layout) {
            const pc::Cell& got = cell(d, box_top(k) + c.row_offset, c.column);
            const int fg = c.fg == -1 ? box : c.fg == -2 ? text : c.fg;
            const int bg = c.bg == -1 ? box : c.bg;
            EXPECT_EQ(got.fg, fg) << "box " << k << " row +" << c.row_offset << " column "
                                  << c.column;
            EXPECT_EQ(got.bg, bg) << "box " << k << " row +" << c.row_offset << " column "
                                  << c.column;
        }
    }
    EXPECT_EQ(cell(d, 7, 3).ch, ' ');  // the shadow starts one column to the right
}

// --- display-only variants ---

struct VariantCase {
    const char* arg;
    const char* diagram;  // as diagram() shows it
    double pause_ms;      // short pauses at one step per millisecond
    friend std::ostream& operator<<(std::ostream& out, const VariantCase& c) {
        return out << '"' << c.arg << '"';
    }
};

class MenuVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(MenuVariant, DrawsItsBoxesAndHandsBackAtOnce) {
    LessonFixture f;
    f.machine.set_step_ms(1);
    set_up_menu(f, GetParam().arg);
    f.machine.display.print("left by the last program");
    f.state.return_program = "the_driver";
    EXPECT_EQ(f.run(modules::call_phases_menu), "the_driver");  // no key is read: none scripted
    const pc::Display& d = f.machine.display;
    EXPECT_EQ(diagram(d), GetParam().diagram);
    EXPECT_EQ(f.machine.clock_ms(), GetParam().pause_ms);
    EXPECT_EQ(f.row(1), "");  // the screen was cleared
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(text_at(d, r, 30, 80), "") << "row " << r;
    EXPECT_EQ(d.border(), 0);
    EXPECT_FALSE(d.cursor_visible());
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "2471");
}

INSTANTIATE_TEST_SUITE_P(
    Variants, MenuVariant,
    ::testing::Values(VariantCase{"2", "-----", 500}, VariantCase{"3", "TNHNN", 0},
                      VariantCase{"4", "TNNHN", 0}, VariantCase{"5", "TNNNH", 0},
                      VariantCase{"6", "TNNNN", 0}, VariantCase{"7", "--H--", 500},
                      VariantCase{"8", "--HH-", 500}, VariantCase{"9", "--HHH", 500},
                      VariantCase{"10", "TNNNN", 0}, VariantCase{"01", "-----", 0},
                      VariantCase{" 1", "-----", 0}, VariantCase{"", "-----", 0},
                      VariantCase{"1 ", "-----", 0}, VariantCase{"11", "-----", 0}),
    test_support::CaseNameBy(&VariantCase::arg));

TEST(MenuQuit, QuitAtTheStartUpWaitDrawsNothing) {
    LessonFixture f;
    set_up_menu(f, "1");
    f.machine.display.print("left by the last program");
    f.state.next_step = 3;
    f.state.prompt_text = "Q quits";
    f.state.prompt_position = "2501";
    f.keys("q");
    EXPECT_EQ(f.run(modules::call_phases_menu), "course_driver");
    EXPECT_EQ(f.row(1), "left by the last program");
    EXPECT_NE(f.state.quit_flag, 0);
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "2501");
}

// --- the interactive menu ---

TEST(InteractiveMenu, IntroductionShowsAllButTheLastLineWithoutTheCodeColumn) {
    LessonFixture f;
    set_up_menu(f);
    Waits waits;
    waits.watch(f.machine);
    f.keys("xx5");
    f.run(modules::call_phases_menu);
    ASSERT_EQ(waits.screens.size(), 3u);
    const pc::Display& intro = waits.screens[0];
    EXPECT_EQ(diagram(intro), "TNNNN");
    EXPECT_EQ(text_at(intro, 6, 40, 80), "Welcome to the call phases.");
    EXPECT_EQ(cell(intro, 6, 40).fg, 15);
    EXPECT_EQ(text_at(intro, 7, 40, 80), "Four phases make one sales call.");
    EXPECT_EQ(text_at(intro, 8, 30, 80), "");
    EXPECT_EQ(text_at(intro, 25, 1, 80), std::string(28, ' ') + kPauseMessage);
    EXPECT_EQ(cell(intro, 25, 78).fg, kPauseMessageColour);
    EXPECT_EQ(cell(intro, 25, 78).ch, '.');
    EXPECT_FALSE(intro.cursor_visible());
}

TEST(InteractiveMenu, RunThroughLightsEachPhaseInTurn) {
    RecordingFixture f;
    set_up_menu(f);
    Waits waits;
    waits.watch(f.machine);
    f.keys("xx5");
    f.run(modules::call_phases_menu);
    ASSERT_GE(f.host.presented.size(), 4u);
    std::vector<std::string> steps;
    for (int i = 0; i < 4; ++i) steps.push_back(diagram(f.host.presented[i]));
    EXPECT_EQ(steps, (std::vector<std::string>{"THNNN", "TNHNN", "TNNHN", "TNNNH"}));
    // Four short pauses between the two continue pauses; afterwards no box is lit and the
    // introduction stays beside the diagram.
    ASSERT_EQ(waits.screens.size(), 3u);
    EXPECT_EQ(waits.clock_ms[1] - waits.clock_ms[0], 2000);
    EXPECT_EQ(diagram(waits.screens[1]), "TNNNN");
    EXPECT_EQ(text_at(waits.screens[1], 6, 40, 80), "Welcome to the call phases.");
    EXPECT_EQ(text_at(waits.screens[1], 25, 1, 80), std::string(28, ' ') + kPauseMessage);
}

TEST(InteractiveMenu, MenuPageHonoursColourCodesAndChoicePromptWaits) {
    LessonFixture f;
    set_up_menu(f);
    Waits waits;
    waits.watch(f.machine);
    f.keys("xx5");
    f.run(modules::call_phases_menu);
    ASSERT_EQ(waits.screens.size(), 3u);
    const pc::Display& menu = waits.screens[2];
    // Colour codes and ">" show as blanks, a line of 40 blanks leaves its row empty, and the
    // page's last line is never shown; the introduction's rows are cleared from the panel.
    EXPECT_EQ(test_support::screen_text(menu, 2, 40, 8, 80), test_support::literal_screen(R"(
 Choose a phase:
 Phase one rapport

 carried colour
 Back to white

)"));
    EXPECT_EQ(cell(menu, 2, 41).fg, 15);
    EXPECT_EQ(cell(menu, 3, 41).fg, 14);
    EXPECT_EQ(cell(menu, 3, 50).fg, 14);
    EXPECT_EQ(cell(menu, 5, 41).fg, 14);  // the colour carries over to the next line
    EXPECT_EQ(cell(menu, 6, 41).fg, 15);
    EXPECT_EQ(text_at(menu, 25, 1, 80),
              std::string(36, ' ') + "Type 1, 2, 3, 4, or Type 5 to continue ___");
    EXPECT_EQ(cell(menu, 25, 37).fg, kPauseMessageColour);
    EXPECT_EQ(menu.cursor_row(), 25);
    EXPECT_EQ(menu.cursor_column(), 77);
    EXPECT_FALSE(menu.cursor_visible());
}

struct PhaseCase {
    char key;
    const char* diagram;
    std::vector<std::string> panel;  // rows 6.. of the panel, columns 40-79
    friend std::ostream& operator<<(std::ostream& out, const PhaseCase& c) {
        return out << "key " << c.key;
    }
};

class PhaseChoice : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseChoice, ShowsThePhasePageBesideItsLitBox) {
    RecordingFixture f;
    set_up_menu(f);
    Waits waits;
    waits.watch(f.machine);
    f.keys(std::string("xx") + GetParam().key + "x5");
    f.run(modules::call_phases_menu);
    ASSERT_EQ(waits.screens.size(), 5u);
    const pc::Display& phase = waits.screens[3];
    EXPECT_EQ(diagram(phase), GetParam().diagram);
    const auto& panel = GetParam().panel;
    for (int i = 0; i < static_cast<int>(panel.size()); ++i)
        EXPECT_EQ(text_at(phase, 6 + i, 40, 80), panel[i]) << "row " << 6 + i;
    for (int r = 2; r <= 24; ++r) {
        if (r < 6 || r >= 6 + static_cast<int>(panel.size())) {
            EXPECT_EQ(text_at(phase, r, 30, 80), "") << "row " << r;
        }
        EXPECT_EQ(cell(phase, r, 79).ch, ' ') << "row " << r;
    }
    // The continue pause follows the page.
    EXPECT_EQ(text_at(phase, 25, 1, 80), std::string(28, ' ') + kPauseMessage);
    // While the short pause ran, the typed digit stood in the middle of the underscores.
    bool digit_shown = false;
    for (const auto& d : f.host.presented) digit_shown |= cell(d, 25, 77).ch == GetParam().key;
    EXPECT_TRUE(digit_shown);
    // Back at the menu: the diagram unlit and the menu page again.
    EXPECT_EQ(diagram(waits.screens[4]), "TNNNN");
    EXPECT_EQ(text_at(waits.screens[4], 2, 40, 80), " Choose a phase:");
}

INSTANTIATE_TEST_SUITE_P(
    Phases, PhaseChoice,
    ::testing::Values(PhaseCase{'1', "THNNN", {" First phase page", ""}},
                      // phase two: placeholder replaced and the page re-wrapped to 39 columns
                      PhaseCase{'2',
                                "TNHNN",
                                {" Ask the purchasing manager of",
                                 " Northwind what the firm wants to", " reach.", ""}},
                      PhaseCase{'3', "TNNHN", {" Third phase &3 as typed", ""}},
                      PhaseCase{'4', "TNNNH", {" Fourth phase page", ""}}),
    test_support::CaseName());

class InvalidChoice : public ::testing::TestWithParam<std::string> {};

TEST_P(InvalidChoice, BeepsAsksAgainAndWaitsForAnotherKey) {
    RecordingFixture f;
    set_up_menu(f);
    Waits waits;
    waits.watch(f.machine);
    f.keys("xx" + GetParam() + "5");
    f.run(modules::call_phases_menu);
    ASSERT_EQ(waits.screens.size(), 4u);
    ASSERT_EQ(f.machine.sounds().size(), 1u);
    EXPECT_EQ(f.machine.sounds()[0].hz, 800);
    // While the retry message stood on row 24, the prompt row was blank.
    const auto& presented = f.host.presented;
    auto shows_retry = [](const pc::Display& d) {
        return text_at(d, 24, 1, 80) == std::string(62, ' ') + "PLEASE TRY AGAIN";
    };
    auto it = std::find_if(presented.begin(), presented.end(), shows_retry);
    ASSERT_NE(it, presented.end());
    EXPECT_EQ(cell(*it, 24, 63).fg, kRetryColour);
    EXPECT_EQ(text_at(*it, 25, 1, 80), "");
    // The beep, then a short pause, then the prompt again with the retry message gone.
    const double beep_start = f.machine.sounds()[0].start_ms;
    EXPECT_EQ(waits.clock_ms[3] - beep_start, 250 + 500);
    const pc::Display& again = waits.screens[3];
    EXPECT_EQ(text_at(again, 24, 1, 80), "");
    EXPECT_EQ(text_at(again, 25, 1, 80),
              std::string(36, ' ') + "Type 1, 2, 3, 4, or Type 5 to continue ___");
    EXPECT_EQ(diagram(again), "TNNNN");
}

INSTANTIATE_TEST_SUITE_P(Keys, InvalidChoice,
                         ::testing::Values("6", "0", "a", "Q", " ", "{Enter}", "{F1}", "{Left}"),
                         test_support::CaseName());

TEST(InteractiveMenu, ChoiceFiveHandsBackWithoutSettingTheHandBackValues) {
    LessonFixture f;
    set_up_menu(f);
    f.state.next_step = 1;
    f.state.prompt_text = "space";
    f.state.prompt_position = "2575";
    f.state.handback_code = 9;
    f.state.return_program = "the_driver";
    f.keys(" xx3x5");
    EXPECT_EQ(f.run(modules::call_phases_menu), "the_driver");
    EXPECT_EQ(f.state.next_step, 0);
    EXPECT_EQ(f.state.prompt_position, "2575");
    EXPECT_EQ(f.machine.key_script().remaining(), 0u);
    // The unlit diagram and the menu page stay; the prompt rows are cleared.
    const pc::Display& d = f.machine.display;
    EXPECT_EQ(diagram(d), "TNNNN");
    EXPECT_EQ(text_at(d, 2, 40, 80), " Choose a phase:");
    EXPECT_EQ(text_at(d, 6, 40, 80), " Back to white");
    EXPECT_EQ(f.row(24), "");
    EXPECT_EQ(f.row(25), "");
    EXPECT_EQ(d.cursor_row(), 1);
    EXPECT_EQ(d.cursor_column(), 1);
    EXPECT_FALSE(d.cursor_visible());
}

TEST(InteractiveMenu, RunningOutOfKeysStopsAtOnce) {
    LessonFixture f;
    set_up_menu(f);
    f.keys("xx1x");
    EXPECT_THROW(f.run(modules::call_phases_menu), pc::KeysExhausted);
}

// --- pages from a short range ---

TEST(MenuPages, APageOfOneRecordShowsNothingAndPagesPastTheRangeAreEmpty) {
    LessonFixture f;
    f.open_text({"*only line", ">", " menu line", " hidden", ">"});
    f.state.text_first_record = 1;
    f.state.text_last_record = 5;
    f.state.module_arg1 = "1";
    f.state.pause_message = "go on";
    Waits waits;
    waits.watch(f.machine);
    f.keys("xx4x5");  // phase four's page lies past the end of the range and of the file
    f.run(modules::call_phases_menu);
    ASSERT_EQ(waits.screens.size(), 5u);
    EXPECT_EQ(text_at(waits.screens[0], 6, 40, 80), "");
    EXPECT_EQ(text_at(waits.screens[2], 2, 40, 80), " menu line");
    EXPECT_EQ(text_at(waits.screens[2], 3, 40, 80), "");
    EXPECT_EQ(diagram(waits.screens[3]), "TNNNH");
    for (int r = 2; r <= 24; ++r)
        EXPECT_EQ(text_at(waits.screens[3], r, 30, 80), "") << "row " << r;
}

TEST(MenuPages, TheRecordAtTheEndOfTheRangeNeverBecomesALine) {
    LessonFixture f;
    // The menu page has no ">" before the range ends at record 6: records 3-5 are its lines.
    f.open_text({"*intro", ">", " one", " two", " three", " four at the end"});
    f.state.text_first_record = 1;
    f.state.text_last_record = 6;
    f.state.module_arg1 = "1";
    Waits waits;
    waits.watch(f.machine);
    f.keys("xx5");
    f.run(modules::call_phases_menu);
    ASSERT_EQ(waits.screens.size(), 3u);
    EXPECT_EQ(text_at(waits.screens[2], 2, 40, 80), " one");
    EXPECT_EQ(text_at(waits.screens[2], 3, 40, 80), " two");
    EXPECT_EQ(text_at(waits.screens[2], 4, 40, 80), "");  // " three" is the page's last line
    EXPECT_EQ(f.state.text_line_count, 3);
}

}  // namespace

namespace {

// A page holds at most 85 lines (text_lines entries 1-85); a longer one is a course data error
// that names the page, not a write past the end of the line list.
struct LongPageCase {
    int records;  // records of the introduction page before its ">" record
    bool fits;
};

class MenuLongPage : public ::testing::TestWithParam<LongPageCase> {};

TEST_P(MenuLongPage, APageOfMoreThan85LinesIsRefused) {
    LessonFixture f;
    std::vector<std::string> text(static_cast<std::size_t>(GetParam().records), "*line");
    text.push_back(">");
    text.push_back(" the menu page");
    text.push_back(">");
    f.open_text(text);
    f.state.text_first_record = 1;
    f.state.text_last_record = static_cast<float>(text.size());
    f.state.module_arg1 = "1";
    f.keys("xx5");
    if (GetParam().fits) {
        f.run(modules::call_phases_menu);
        EXPECT_EQ(f.state.text_line_count, 1);  // the menu page was read after the long one
    } else {
        try {
            f.run(modules::call_phases_menu);
            FAIL() << "no error";
        } catch (const pc::CourseDataError& error) {
            EXPECT_NE(std::string(error.what()).find("the page that starts at record 1"),
                      std::string::npos)
                << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, MenuLongPage,
                         ::testing::Values(LongPageCase{85, true}, LongPageCase{86, false},
                                           LongPageCase{120, false}),
                         test_support::CaseNameBy(&LongPageCase::records));

}  // namespace
