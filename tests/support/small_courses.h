// Small course scripts that several tests run whole: each over a data directory `data` whose
// course text is UNIT1.DAT (the test writes it).
#pragma once

#include <string>

namespace test_support {

// Two steps of the pronoun set-up program: the first asks for a key at the driver's prompt,
// the second ends the course.
std::string two_step_course(const std::string& title);

// One step: the sales call report (the course title is the report's heading), with one
// answer in the course state.
std::string report_course(const std::string& title);

}  // namespace test_support
