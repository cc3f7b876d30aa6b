// The course state as bytes for the database: every field by name, in the order of the
// course state's field list, each string kept byte for byte (code page 437).
#pragma once

#include <string>
#include <string_view>

#include "frame/course_state.h"

namespace server {

std::string encode_course_state(const frame::CourseState& state);

// Reads what encode_course_state wrote; throws pc::CourseDataError naming the field when the
// bytes are damaged or come from a course state with other fields.
frame::CourseState decode_course_state(std::string_view bytes);

}  // namespace server
