// The course state as JSON: one key per field name, numbers as numbers, strings as UTF-8,
// lists as arrays from entry 0, the picture store as base64.
#pragma once

#include <string>

#include "frame/course_state.h"

namespace driver {

std::string course_state_json(const frame::CourseState& state);

}  // namespace driver
