/*
 * Checks a drawn screen against a PNG kept in the source tree and returns the outcome as text:
 * empty for a match, otherwise a message for the calling test to show. When the two differ or the
 * golden image is missing, the screen is saved beside it as name.actual.png, and a later match
 * removes that file. With COURSE_UPDATE_GOLDEN set to 1 nothing is compared and the screen becomes
 * the golden image.
 */
#include "tests/display/golden_image.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/frontends/headless/png.h"

namespace display_test {
namespace {

std::filesystem::path golden_dir() {
    return std::filesystem::path(COURSE_SOURCE_DIR) / "tests" / "display" / "golden";
}

std::string hex(std::uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", rgb);
    return text;
}

// Returns an empty string when the images are equal. Sizes are compared first because the loops
// use the actual image's size to read both.
std::string first_difference(const pc::Image& expected, const pc::Image& actual) {
    if (expected.width != actual.width || expected.height != actual.height)
        return "the golden image is " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height) + ", the screen " + std::to_string(actual.width) +
               "x" + std::to_string(actual.height);
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (expected.at(x, y) != actual.at(x, y))
                return "the first difference is at (" + std::to_string(x) + ", " +
                       std::to_string(y) + "): expected " + hex(expected.at(x, y)) + ", got " +
                       hex(actual.at(x, y));
    return "";
}

}  // namespace

std::string compare_with_golden(const pc::Image& image, const std::string& name) {
    const auto expected_file = golden_dir() / (name + ".png");
    const auto actual_file = golden_dir() / (name + ".actual.png");
    const char* update = std::getenv("COURSE_UPDATE_GOLDEN");
    // Only the value 1 counts; with any other value the comparison still runs.
    if (update && std::string(update) == "1") {
        frontends::save_png(image, expected_file);
        return "";
    }
    std::string problem;
    if (!std::filesystem::exists(expected_file))
        problem = "there is no golden image " + expected_file.string();
    else
        problem = first_difference(frontends::load_png(expected_file), image);
    if (problem.empty()) {
        // Removing a file that does not exist is no error, so this needs no check first.
        std::filesystem::remove(actual_file);
        return "";
    }
    frontends::save_png(image, actual_file);
    return name + ": " + problem + ".\nThe screen as drawn now is in " + actual_file.string() +
           ".\nIf it is right, accept it: mv " + actual_file.string() + " " +
           expected_file.string() +
           "\n(or run the test with COURSE_UPDATE_GOLDEN=1 to rewrite every golden image).";
}

}  // namespace display_test
