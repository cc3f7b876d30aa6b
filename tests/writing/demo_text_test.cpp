// The demo course's texts for the writing exercises: every section is where the exercises
// look for it, fits its place on the screen, and the exercises run through them.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/course_text.h"
#include "modules/introduction_exercise/introduction_exercise.h"
#include "modules/question_exercise/question_exercise.h"
#include "tests/writing/writing_fixture.h"
#include "tools/course_data/text_source.h"

namespace writing_test {
namespace {

course_data::PackedText packed_source(const std::string& name) {
    const std::string path = std::string(COURSE_SOURCE_DIR) + "/courses/demo/text/" + name + ".txt";
    std::ifstream in(path, std::ios::binary);
    std::stringstream source;
    source << in.rdbuf();
    return course_data::pack_text(source.str(), path);
}

// The last column in which a line shows anything, 0 for a blank line.
int last_used_column(const std::string& line) {
    const auto end = line.find_last_not_of(' ');
    return end == std::string::npos ? 0 : static_cast<int>(end) + 1;
}

class DemoTextTest : public WritingTest {
  protected:
    DemoTextTest() {
        for (const char* name : {"help", "un1a", "un1b", "un1c"}) {
            auto packed = packed_source(name);
            write_file(std::string(name) + ".dat", to_records(packed.bytes));
            texts_[name] = std::move(packed);
        }
        // Long case texts, so that lines with placeholders have to wrap.
        state.substitutions[0] = "Alexandra";
        state.substitutions[4] = "Northwind Office Supplies International";
        state.substitutions[6] = "her";
        state.substitutions[7] = "she";
    }

    static std::vector<std::string> to_records(const std::vector<std::uint8_t>& bytes) {
        std::vector<std::string> records;
        for (std::size_t at = 0; at + 40 <= bytes.size(); at += 40)
            records.emplace_back(bytes.begin() + static_cast<long>(at),
                                 bytes.begin() + static_cast<long>(at + 40));
        return records;
    }

    // Opens `file` as the course text with the text range of `label`; returns the first record.
    int use_range(const std::string& file, const std::string& label) {
        const auto& packed = texts_.at(file);
        const auto range = packed.labels.find(label);
        EXPECT_NE(range, packed.labels.end()) << label;
        if (range == packed.labels.end()) return 0;
        open_text(to_records(packed.bytes), file + ".dat");
        state.text_first_record = static_cast<float>(range->second.first);
        state.text_last_record = static_cast<float>(range->second.last);
        return range->second.first;
    }

    using Reader = void (*)(frame::Lesson&, int&);
    // Reads the next section and returns its lines, placeholders and re-wrap applied for C = 1.
    std::vector<std::string> section(Reader reader, int& pointer, bool wrap) {
        reader(lesson, pointer);
        if (wrap) frame::substitute_and_rewrap(state, 1, 77);
        const int count = static_cast<int>(state.text_line_count);
        return {state.text_lines.begin() + 1, state.text_lines.begin() + 1 + count};
    }

    static int widest(const std::vector<std::string>& lines) {
        int widest = 0;
        for (const auto& line : lines) widest = std::max(widest, last_used_column(line));
        return widest;
    }
    static int used_lines(const std::vector<std::string>& lines) {
        int used = 0;
        for (int i = 0; i < static_cast<int>(lines.size()); ++i)
            if (last_used_column(lines[static_cast<std::size_t>(i)]) > 0) used = i + 1;
        return used;
    }

    std::map<std::string, course_data::PackedText> texts_;
};

TEST_F(DemoTextTest, WritingHelpStartsAtRecordFourAndFitsItsPage) {
    use_range("un1b", "general_questions");
    lesson.open_course_text("help.dat");
    int pointer = 4;
    const auto help = section(frame::read_section_trimmed, pointer, false);
    EXPECT_LE(help.size(), 21u);
    EXPECT_LE(widest(help), 76);
    EXPECT_NE(help[0].find("HELP ON WRITING"), std::string::npos);
    // Every range that shows the help page reaches past its end.
    for (const auto& [file, label] :
         std::vector<std::pair<std::string, std::string>>{{"un1a", "introduction"},
                                                          {"un1b", "general_questions"},
                                                          {"un1b", "conversational_questions"},
                                                          {"un1c", "conversational_concepts"}})
        EXPECT_GE(texts_.at(file).labels.at(label).last, pointer - 1) << label;
}

struct QuestionSet {
    std::string file;
    std::string label;
    std::string arg4;
    bool concepts;
    std::vector<int> item_rows;
};

class DemoQuestionTest : public DemoTextTest, public ::testing::WithParamInterface<QuestionSet> {};

TEST_P(DemoQuestionTest, SectionsFitTheirRows) {
    const QuestionSet& q = GetParam();
    int pointer = use_range(q.file, q.label);
    const int base_row = 14;
    EXPECT_LE(section(frame::read_section_trimmed, pointer, true).size(), 12u);
    if (q.concepts) {
        const auto concepts = section(frame::read_section_trimmed, pointer, false);
        EXPECT_LE(concepts.size(), 21u);
        EXPECT_LE(widest(concepts), 76);
    }
    const int checklist_position = pointer;
    const auto checklist = section(frame::read_section_trimmed, pointer, true);
    ASSERT_EQ(checklist.size(), static_cast<std::size_t>(base_row + 1));
    EXPECT_LE(widest(checklist), 77);
    for (int row : q.item_rows) {
        const std::string& line = checklist[static_cast<std::size_t>(row - 1)];
        EXPECT_EQ(line.substr(0, 4), "    ") << "row " << row;
        EXPECT_NE(line[4], ' ') << "row " << row;
    }
    // Before each question the exercise writes a blank in column 3 of every row from 6 to
    // b + 1 (where the answers went), so checklist text there would lose a character.
    for (int row = 6; row <= base_row + 1; ++row) {
        const std::string& line = checklist[static_cast<std::size_t>(row - 1)];
        EXPECT_TRUE(line.size() < 3 || line[2] == ' ') << "row " << row << ": " << line;
    }
    // The feedback, read from the checklist position as the exercise does: from row b + 6,
    // and above row 24, where the help hint and the Program Guide line go.
    pointer = checklist_position;
    frame::read_section_marked(lesson, pointer);
    const auto yes = section(frame::read_section_marked, pointer, false);
    const auto no = section(frame::read_section_marked, pointer, false);
    for (const auto* feedback : {&yes, &no}) {
        EXPECT_GE(used_lines(*feedback), 1);
        EXPECT_LE(base_row + 5 + used_lines(*feedback), 23);
        EXPECT_LE(widest(*feedback), 78);
    }
    EXPECT_EQ(pointer, static_cast<int>(state.text_last_record) + 1);  // nothing left in the range
}

TEST_P(DemoQuestionTest, ExerciseRunsThroughTheText) {
    const QuestionSet& q = GetParam();
    use_range(q.file, q.label);
    state.module_arg2 = "14";
    state.module_arg3 = q.item_rows.size() == 2 ? "2" : "";
    state.module_arg4 = q.arg4;
    keys("How do you plan your orders?{Enter}{Enter}{Enter}n " +
         std::string(q.item_rows.size(), 'y') + " ");
    ASSERT_TRUE(run_program(modules::question_exercise));
    EXPECT_EQ(state.exercise_result, 2);
    EXPECT_EQ(state.next_step, 0);
    const Screen& first = screens.front();
    EXPECT_TRUE(first.row(13).starts_with("   1. ___"));
    EXPECT_NE(first.row(1).find("QUESTIONS"), std::string::npos);
    EXPECT_NE(row(1).find("CHECKLIST"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, DemoQuestionTest,
    ::testing::Values(QuestionSet{"un1b", "general_questions", "2", false, {6, 10, 13}},
                      QuestionSet{"un1b", "conversational_questions", "1", false, {6, 10}},
                      QuestionSet{"un1c", "conversational_concepts", "0", true, {6, 10}}),
    [](const auto& info) { return info.param.label; });

TEST_F(DemoTextTest, IntroductionSectionsFitTheirRows) {
    int pointer = use_range("un1a", "introduction");
    const auto first = section(frame::read_section_paired, pointer, true);
    EXPECT_LE(first.size(), 8u);  // rows 4 to 11
    const auto criteria_intro = section(frame::read_section_paired, pointer, false);
    EXPECT_LE(used_lines(criteria_intro), 4);  // rows 14 to 17
    EXPECT_LE(widest(criteria_intro), 73);
    for (int c = 1; c <= 3; ++c) {
        const auto criterion = section(frame::read_section_paired, pointer, true);
        EXPECT_LE(used_lines(criterion), 4) << c;  // rows 18 to 21
        EXPECT_LE(widest(criterion), 71) << c;     // room for the answer two columns right
        bool has_parenthesis = false;
        for (const auto& line : criterion) has_parenthesis |= line.find(')') != std::string::npos;
        EXPECT_TRUE(has_parenthesis) << c;
        for (int feedback = 0; feedback < 2; ++feedback) {
            const auto lines = section(frame::read_section_paired, pointer, true);
            EXPECT_LE(used_lines(lines), 4) << c;
            EXPECT_LE(widest(lines), 73) << c;
        }
    }
    const auto try_again = section(frame::read_section_paired, pointer, true);
    EXPECT_GE(used_lines(try_again), 1);
    EXPECT_LE(used_lines(try_again), 3);  // rows 21 to 23
    EXPECT_LE(widest(try_again), 73);
    EXPECT_EQ(pointer, static_cast<int>(state.text_last_record) + 1);
}

TEST_F(DemoTextTest, IntroductionExerciseRunsThroughTheText) {
    use_range("un1a", "introduction");
    state.module_arg1 = "1";
    state.exercise_mode = 1;
    keys("Good morning, I am Sam Lee from Acme Paper.{Enter}{Enter}n y y y");
    ASSERT_TRUE(run_program(modules::introduction_exercise));
    EXPECT_EQ(state.exercise_result, 1);
    EXPECT_EQ(row(12), "");
    // The answer of each criterion went two columns right of its "(Y/N)".
    int answered = 0;
    for (const Screen& s : screens)
        for (int r = 18; r <= 21; ++r)
            if (s.row(r).ends_with("(Y/N) _")) ++answered;
    EXPECT_EQ(answered, 3);
    const Screen& first = screens.front();
    EXPECT_NE(first.row(4).find("INTRODUCTION"), std::string::npos);
    EXPECT_TRUE(first.row(12).starts_with("      Introduction: ___"));
}

}  // namespace
}  // namespace writing_test
