/*
 * Builds the text of two small course scripts, each a fixed body appended to a `[course]` heading
 * that carries the caller's title.
 */
#include "tests/support/small_courses.h"

namespace test_support {

// The title goes between the quotes unescaped, so a double quote in it would end the string early.
std::string two_step_course(const std::string& title) {
    return "[course]\ntitle = \"" + title + "\"\n" + R"(data = "data"
text = "UNIT1.DAT"

[state]
next_step = 3
prompt_position = "2579"
prompt_texts = ["", "Space bar", "", "Space or Q"]
case_sex = "F"
case_text_4 = "Dana"
handback_code = 1

[[step]]
program = "pronoun_setup"
args = ["1"]
records = [1, 2]

[[step]]
program = "pronoun_setup"
state = { next_step = 1, prompt_position = "2510" }
)";
}

std::string report_course(const std::string& title) {
    return "[course]\ntitle = \"" + title + "\"\n" + R"(data = "data"
text = "UNIT1.DAT"

[state]
next_step = 0
handback_code = 1
pause_code = 1
prompt_texts = ["", "Space bar", "", "Space or Q"]
case_text_4 = "Pat"
case_text_5 = "Bradley"
answer_text = ["", "Why now?"]

[[step]]
program = "sales_call_report"
args = ["2", "1"]
records = [1, 6]
)";
}

}  // namespace test_support
