/*
 * Ties the name of each lesson program to the code that runs it. An entry joins four things: the
 * name, a one-line summary, the function that plays the step, and the description of what the step
 * needs from the course. The description() calls run during registration, before a lesson is at
 * hand, so a check that depends on the course state belongs in a callback inside the description,
 * as sales_call_report does with its `text` check.
 */
#include "modules/registry.h"

#include "modules/agreement_screen/agreement_screen.h"
#include "modules/agreement_screen/description.h"
#include "modules/box_text/box_text.h"
#include "modules/box_text/description.h"
#include "modules/call_phases_menu/call_phases_menu.h"
#include "modules/call_phases_menu/description.h"
#include "modules/framed_text/description.h"
#include "modules/framed_text/framed_text.h"
#include "modules/introduction_exercise/description.h"
#include "modules/introduction_exercise/introduction_exercise.h"
#include "modules/picture_sequence/description.h"
#include "modules/picture_sequence/picture_sequence.h"
#include "modules/picture_show_cnk/description.h"
#include "modules/picture_show_cnk/picture_show_cnk.h"
#include "modules/picture_show_grp/description.h"
#include "modules/picture_show_grp/picture_show_grp.h"
#include "modules/pronoun_setup/description.h"
#include "modules/pronoun_setup/pronoun_setup.h"
#include "modules/question_exercise/description.h"
#include "modules/question_exercise/question_exercise.h"
#include "modules/sales_call_report/description.h"
#include "modules/sales_call_report/sales_call_report.h"
#include "modules/statement_exercise/description.h"
#include "modules/statement_exercise/statement_exercise.h"
#include "modules/steps_diagram/description.h"
#include "modules/steps_diagram/steps_diagram.h"
#include "modules/text_page/description.h"
#include "modules/text_page/text_page.h"

namespace modules {

// The name in each entry equals the name of its function, while the description comes from a
// namespace with a name of its own, such as boxes for box_text. Check that pair by eye when adding
// or moving an entry, since a description taken from another module would be attached to the wrong
// program. A new program needs its two headers above and one add call here.
void register_lesson_programs(frame::ProgramRegistry& registry) {
    registry.add("box_text", "blocks of course text in solid coloured boxes", box_text,
                 boxes::description());
    registry.add("call_phases_menu",
                 "the four call phases as a box diagram beside course text, with a phase choice",
                 call_phases_menu, phases_menu::description());
    // This program clears all six lines of `answer_text` before the learner types, so a report on
    // earlier answers has to run before it.
    registry.add("question_exercise", "the learner writes sales-call questions and checks them",
                 question_exercise, question::description());
    registry.add("introduction_exercise", "the learner writes a call introduction and judges it",
                 introduction_exercise, introduction::description());
    registry.add("pronoun_setup", "fills the pronouns and case texts that course texts refer to",
                 pronoun_setup, pronouns::description());
    registry.add(
        "steps_diagram",
        "the first three steps of a call as a staircase, and the good and poor result paths",
        steps_diagram, steps::description());
    registry.add("picture_sequence", "a short picture story followed by course text",
                 picture_sequence, sequence::description());
    registry.add(
        "agreement_screen",
        "the customer agrees: a small-font heading, four phase panels with pictures, course text",
        agreement_screen, agreement::description());
    registry.add("framed_text",
                 "course text with colour markers and bullet pictures in an optional frame",
                 framed_text, framed::description());
    registry.add("picture_show_cnk",
                 "a two-picture animation, a pause and a closing picture with text",
                 picture_show_cnk, show_cnk::description());
    registry.add("picture_show_grp", "a two-picture animation with three blocks of course text",
                 picture_show_grp, show_grp::description());
    registry.add(
        "sales_call_report",
        "prints the learner's introduction or questions as a report, or shows it on screen",
        sales_call_report, report::description());
    registry.add("text_page",
                 "a stored picture, frame lines and course text on the graphics screen", text_page,
                 page::description());
    registry.add("statement_exercise", "plays a sales-call scene; the learner notes the statement",
                 statement_exercise, statement::description());
}

}  // namespace modules
