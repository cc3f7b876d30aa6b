// Every lesson program, registered under its program name.
#pragma once

#include "frame/programs.h"

namespace modules {

void register_lesson_programs(frame::ProgramRegistry& registry);

}  // namespace modules
