// Golden-image comparisons: a rendered screen against a PNG kept in tests/display/golden.
#pragma once

#include <string>

#include "platform/pc/render.h"

namespace display_test {

// Compares `image` with golden/NAME.png. On a mismatch (or a missing golden image) it writes
// the image as golden/NAME.actual.png beside the expected one and returns a message that says
// where the first difference lies and how to accept the new image; an empty string on a match.
// With COURSE_UPDATE_GOLDEN=1 in the environment it writes golden/NAME.png instead.
std::string compare_with_golden(const pc::Image& image, const std::string& name);

}  // namespace display_test
