/*
 * Copies six case texts and two chosen pronouns into fixed substitution slots.
 */
#include "modules/pronoun_setup/pronoun_setup.h"

#include "frame/keys.h"

namespace modules {

void pronoun_setup(frame::Lesson& lesson) {
    frame::CourseState& s = lesson.state;
    frame::start_up_wait(lesson);
    if (!lesson.quit_requested()) {
        // Any value other than exactly "F", an empty one included, gives "his" and "he".
        const bool woman = s.case_sex == "F";
        const std::string possessive = woman ? "her" : "his";
        const std::string subject = woman ? "she" : "he";
        auto& sub = s.substitutions;
        // Slot 1 is not written and keeps what it held.
        sub[2] = s.case_text_7;
        sub[3] = s.case_text_3;
        sub[4] = s.case_text_1;
        sub[0] = s.case_text_4;
        sub[7] = subject;
        sub[5] = s.case_text_6;
        sub[6] = possessive;
        sub[8] = s.case_text_2;
        s.next_step = 0;
        s.prompt_position = "2270";
    }
    // Reached after a quit too, with the substitutions and next_step unchanged.
    lesson.start_return_program();
}

}  // namespace modules
