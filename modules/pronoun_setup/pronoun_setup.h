// pronoun_setup: fills the substitutions for "&" placeholders from the case texts and the
// pronouns that match the sex of the person of the case. It shows nothing and reads no file.
#pragma once

#include "frame/lesson.h"

namespace modules {

void pronoun_setup(frame::Lesson& lesson);

}  // namespace modules
