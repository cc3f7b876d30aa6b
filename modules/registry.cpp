#include "modules/registry.h"

#include "modules/box_text/box_text.h"
#include "modules/call_phases_menu/call_phases_menu.h"
#include "modules/introduction_exercise/introduction_exercise.h"
#include "modules/pronoun_setup/pronoun_setup.h"
#include "modules/sales_call_report/sales_call_report.h"
#include "modules/statement_exercise/statement_exercise.h"
#include "modules/question_exercise/question_exercise.h"
#include "modules/text_page/text_page.h"

namespace modules {

void register_lesson_programs(frame::ProgramRegistry& registry) {
    registry.add("box_text", "blocks of course text in solid coloured boxes", box_text);
    registry.add("call_phases_menu", "the four call phases as a box diagram beside course text, with a phase choice", call_phases_menu);
    registry.add("introduction_exercise", "the learner writes a call introduction and judges it", introduction_exercise);
    registry.add("pronoun_setup", "fills the pronouns and case texts that course texts refer to", pronoun_setup);
    registry.add("sales_call_report", "prints the learner's introduction or questions as a report, or shows it on screen", sales_call_report);
    registry.add("statement_exercise", "plays a sales-call scene; the learner notes the statement", statement_exercise);
    registry.add("question_exercise", "the learner writes sales-call questions and checks them", question_exercise);
    registry.add("text_page", "a stored picture, frame lines and course text on the graphics screen", text_page);
}

}  // namespace modules
