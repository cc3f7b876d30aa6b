/*
 * Returns a default description in which only the run-in-check flag is set.
 */
#include "modules/pronoun_setup/description.h"

namespace modules::pronouns {

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.runs_in_check = true;
    return d;
}

}  // namespace modules::pronouns
