// What pronoun_setup needs: nothing from its step. It fills the pronouns and case texts from
// the course state, so a check runs it to measure later re-wrapped texts with them.
#pragma once

#include "frame/program_description.h"

namespace modules::pronouns {

frame::ProgramDescription description();

}  // namespace modules::pronouns
