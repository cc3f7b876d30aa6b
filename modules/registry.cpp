#include "modules/registry.h"

#include "modules/pronoun_setup/pronoun_setup.h"

namespace modules {

void register_lesson_programs(frame::ProgramRegistry& registry) {
    registry.add("pronoun_setup", "fills the pronouns and case texts that course texts refer to", pronoun_setup);
}

}  // namespace modules
