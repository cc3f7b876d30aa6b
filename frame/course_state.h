// The course state: the record of named values that the course driver and the lesson
// programs share. Everything that passes from one program to the next passes through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// Sizes of the string lists (entries are numbered from 0).
constexpr int kPromptTextCount = 16;    // one per wait code
constexpr int kSubstitutionCount = 10;  // one per digit of a placeholder
constexpr int kTextLineCount = 86;      // entries 0-85; readers fill from entry 1
constexpr int kWorkListCount = 41;      // the work lists and answer_text

// Every field of the course state: X(kind, name). Kinds: number (float), text (a string of
// code page 437 bytes), list (strings), picture (bytes of image blocks). Save, load and
// validation go through this one list, so no field can be forgotten.
// clang-format off
#define COURSE_STATE_FIELDS(X)                                                                          \
    X(number, next_step) X(text, prompt_text) X(text, program_drive) X(list, prompt_texts)              \
    X(text, prompt_position) X(number, text_first_record) X(number, text_last_record)                   \
    X(number, wait_code) X(text, module_arg1) X(text, module_arg2) X(text, module_arg3)                 \
    X(text, module_arg4) X(number, true_value) X(number, false_value) X(number, exercise_result)        \
    X(number, exercise_mode) X(picture, frame_picture) X(text, file_prefix) X(list, substitutions)      \
    X(text, return_program) X(number, step_flag_1) X(number, step_flag_2)                               \
    X(number, colour_01) X(number, colour_02) X(number, colour_03) X(number, colour_04)                 \
    X(number, colour_05) X(number, colour_06) X(number, colour_07) X(number, colour_08)                 \
    X(number, colour_09) X(number, colour_10) X(number, colour_11) X(number, colour_12)                 \
    X(number, colour_13) X(number, colour_14) X(number, colour_15) X(number, colour_16)                 \
    X(number, colour_17) X(number, graphics_text_colour_1) X(number, graphics_text_colour_2)            \
    X(number, graphics_text_colour_3) X(number, text_colour_address) X(number, pause_code)              \
    X(number, handback_code) X(number, quit_flag) X(number, monitor_flag_1) X(number, monitor_flag_2)   \
    X(number, char_code) X(list, work_text_1) X(list, work_text_2) X(list, answer_text)                 \
    X(list, work_text_3) X(list, work_text_4) X(text, case_text_1) X(text, case_text_2)                 \
    X(text, case_text_3) X(text, case_text_4) X(text, case_text_5) X(text, case_text_6)                 \
    X(text, case_text_7) X(text, case_sex) X(text, intro_attempt) X(text, pause_message)                \
    X(text, key_message) X(list, text_lines) X(number, text_line_count)
// clang-format on

using Number = float;
// The largest record number that a course-state number holds exactly (2^24): record ranges
// may reach this far.
constexpr int kMostRecordNumber = 1 << 24;
using Text = std::string;
using List = std::vector<std::string>;
using Picture = std::vector<std::uint8_t>;

struct CourseState {
    Number next_step = 0;
    Text prompt_text;
    Text program_drive;
    List prompt_texts = List(kPromptTextCount);
    Text prompt_position = "2539";
    Number text_first_record = 0;
    Number text_last_record = 0;
    Number wait_code = 0;
    Text module_arg1, module_arg2, module_arg3, module_arg4;
    Number true_value = -1;  // BASIC's true
    Number false_value = 0;
    Number exercise_result = 0;
    Number exercise_mode = 0;
    Picture frame_picture;
    Text file_prefix;
    List substitutions = List(kSubstitutionCount);
    Text return_program = "course_driver";
    Number step_flag_1 = 0, step_flag_2 = 0;
    Number colour_01 = 0, colour_02 = 0, colour_03 = 0, colour_04 = 0, colour_05 = 0, colour_06 = 0,
           colour_07 = 0, colour_08 = 0, colour_09 = 0, colour_10 = 0, colour_11 = 0, colour_12 = 0,
           colour_13 = 0, colour_14 = 0, colour_15 = 0, colour_16 = 0, colour_17 = 0;
    Number graphics_text_colour_1 = 1, graphics_text_colour_2 = 2, graphics_text_colour_3 = 3;
    Number text_colour_address = 0x4E;
    Number pause_code = 1;
    Number handback_code = 3;
    Number quit_flag = 0;
    Number monitor_flag_1 = 0, monitor_flag_2 = 0;
    Number char_code = 0;
    List work_text_1 = List(kWorkListCount);
    List work_text_2 = List(kWorkListCount);
    List answer_text = List(kWorkListCount);
    List work_text_3 = List(kWorkListCount);
    List work_text_4 = List(kWorkListCount);
    Text case_text_1, case_text_2, case_text_3, case_text_4, case_text_5, case_text_6, case_text_7;
    Text case_sex;
    Text intro_attempt;
    Text pause_message;
    Text key_message;
    List text_lines = List(kTextLineCount);
    Number text_line_count = 0;
};

// Calls visitor.number(name, float&), .text(name, string&), .list(name, vector&) or
// .picture(name, bytes&) for every field, in the order of the record.
template <class State, class Visitor>
void for_each_field(State& state, Visitor&& visitor) {
#define COURSE_STATE_VISIT(kind, name) visitor.kind(#name, state.name);
    COURSE_STATE_FIELDS(COURSE_STATE_VISIT)
#undef COURSE_STATE_VISIT
}

// The numeric value of a text: the number it starts with (leading blanks ignored; an
// optional sign, digits, a decimal point and an exponent with E or D), 0 when it does not
// start with a number.
double numeric_value(std::string_view text);

// The nearest whole number; halves go to the even neighbour, as the PC's BASIC rounded.
long round_whole(double value);

// Flags are numbers tested for nonzero.
inline bool is_set(Number flag) { return flag != 0; }

}  // namespace frame
