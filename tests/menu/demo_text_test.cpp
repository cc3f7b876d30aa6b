// The demo course's text for the call phases menu, the box text and the text page: every
// page and block is found, fits its place on the screen and loses none of its words.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modules/box_text/box_text.h"
#include "modules/call_phases_menu/call_phases_menu.h"
#include "modules/text_page/text_page.h"
#include "tests/menu/menu_support.h"
#include "tests/support/case_names.h"
#include "tests/support/lesson_fixture.h"
#include "tools/course_data/text_source.h"

namespace {

using menu_test::cell;
using menu_test::text_at;
using test_support::LessonFixture;

const course_data::PackedText& demo_text() {
    static const course_data::PackedText packed = [] {
        const std::string path = std::string(COURSE_SOURCE_DIR) + "/courses/demo/text/unit1.txt";
        std::ifstream in(path, std::ios::binary);
        std::stringstream source;
        source << in.rdbuf();
        return course_data::pack_text(source.str(), path);
    }();
    return packed;
}

struct DemoFixture : LessonFixture {
    std::vector<pc::Display> waits;

    explicit DemoFixture(const std::string& label) {
        const auto& packed = demo_text();
        const auto range = packed.labels.find(label);
        if (range == packed.labels.end())
            throw std::runtime_error("no label " + label + " in unit1.txt");
        machine.files.open(frame::kCourseTextFile, pc::RecordFile("UNIT1.DAT", packed.bytes));
        state.text_first_record = static_cast<float>(range->second.first);
        state.text_last_record = static_cast<float>(range->second.last);
        state.colour_14 = 14;
        state.colour_12 = 12;
        state.colour_15 = 15;
        state.pause_message = "Press any key";
        state.pause_code = 1;
        state.prompt_texts[1] = "Press the space bar to continue";
        // Long case texts, so that the phase-two page has to wrap.
        state.substitutions[0] = "Dana";
        state.substitutions[4] = "Northwind Office Supplies International";
        state.substitutions[6] = "her";
        state.substitutions[7] = "she";
        machine.set_key_wait_hook([this](const pc::Machine& m) { waits.push_back(m.display); });
    }

    // The records of the label's range as text, trailing blanks removed.
    std::vector<std::string> range_records() {
        std::vector<std::string> out;
        for (int n = static_cast<int>(state.text_first_record);
             n <= static_cast<int>(state.text_last_record); ++n) {
            std::string r = machine.files.get(frame::kCourseTextFile).record(n);
            while (!r.empty() && r.back() == ' ') r.pop_back();
            out.push_back(r);
        }
        return out;
    }
};

bool screen_shows(const pc::Display& d, const std::string& utf8) {
    for (int r = 1; r <= 25; ++r)
        if (text_at(d, r, 1, 80).find(utf8) != std::string::npos) return true;
    return false;
}

TEST(DemoText, PhasesMenuPagesFitThePanel) {
    DemoFixture f("phases_menu");
    f.state.module_arg1 = "1";
    f.keys("xx1x2x3x4x5");
    f.run(modules::call_phases_menu);
    // Waits: introduction, run-through, then menu / phase page pairs, and the last menu.
    ASSERT_EQ(f.waits.size(), 11u);
    const std::vector<std::pair<int, std::string>> first_words = {
        {0, "Every sales call"},          {2, "THE FOUR CALL PHASES"},
        {3, "PHASE ONE: ESTABLISHING"},   {5, "PHASE TWO: CUSTOMER"},
        {7, "PHASE THREE: RECOMMENDING"}, {9, "PHASE FOUR: OBTAINING"}};
    for (const auto& [wait, words] : first_words)
        EXPECT_TRUE(screen_shows(f.waits[wait], words)) << words;
    for (std::size_t w = 0; w < f.waits.size(); ++w) {
        const pc::Display& d = f.waits[w];
        for (int r = 2; r <= 24; ++r) {
            EXPECT_EQ(cell(d, r, 80).ch, ' ') << "wait " << w << " row " << r;
            EXPECT_EQ(text_at(d, r, 30, 80).find('&'), std::string::npos)
                << "wait " << w << " row " << r;
        }
        // The panel's text ends above the prompt rows.
        EXPECT_EQ(text_at(d, 23, 40, 80), "") << "wait " << w;
        EXPECT_EQ(text_at(d, 24, 40, 80), "") << "wait " << w;
    }
    // The phase-two page, re-wrapped to the panel, keeps every word of the long company name
    // and never reaches column 79.
    EXPECT_TRUE(screen_shows(f.waits[5], "Northwind Office Supplies"));
    for (int r = 6; r <= 22; ++r) EXPECT_EQ(cell(f.waits[5], r, 79).ch, ' ') << "row " << r;
}

struct LayoutCase {
    const char* label;
    const char* layout;
    const char* spaces;
};

class DemoBoxLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DemoBoxLayout, EveryBlockShowsItsFirstLineAndStaysOnItsRows) {
    DemoFixture f(GetParam().label);
    f.state.module_arg1 = GetParam().layout;
    f.keys(GetParam().spaces);
    f.run(modules::box_text);
    EXPECT_EQ(f.machine.key_script().remaining(), 0u);
    // The first line of every block appears, at its pause or at the end.
    std::vector<pc::Display> screens = f.waits;
    screens.push_back(f.machine.display);
    bool block_start = true;
    for (const std::string& record : f.range_records()) {
        if (!record.empty() && record[0] == '>') {
            block_start = true;
            continue;
        }
        if (!block_start || record.empty()) continue;
        block_start = false;
        std::string words = pc::cp437_to_utf8(record);
        words = words.substr(words.find_first_not_of(' '));
        bool shown = false;
        for (const auto& d : screens) shown |= screen_shows(d, words);
        EXPECT_TRUE(shown) << words;
    }
    // Nothing reaches the prompt row, and no line runs past the last column.
    EXPECT_EQ(f.row(25), "");
    for (int r = 1; r <= 24; ++r)
        EXPECT_EQ(f.machine.display.text().cell(0, r, 80).ch, ' ') << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(Layouts, DemoBoxLayout,
                         ::testing::Values(LayoutCase{"box_layout_1", "1", " "},
                                           LayoutCase{"box_layout_2", "2", "    "},
                                           LayoutCase{"box_layout_3", "3", "  "}),
                         test_support::CaseNameBy(&LayoutCase::label));

TEST(DemoText, TextPageRecordsFitTheirRows) {
    DemoFixture f("text_page_1");
    f.state.frame_picture = {8, 0, 1, 0, 0xFF};  // any picture: 4 pixels wide, 1 high
    f.state.module_arg1 = "S";
    f.run(modules::text_page);
    const auto records = f.range_records();
    EXPECT_LE(records.size(), 12u);  // rows 12 to 23, above the driver's prompt on row 24
    for (const std::string& r : records)
        EXPECT_LE(r.size(), 35u) << r;  // characters 36-40 never show
}

}  // namespace
