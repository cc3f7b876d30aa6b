/*
 * Turns the paths given to the server into a checked list of courses with short ids.
 * Catalogue::load expands each path with scripts_of, derives the id from the file or folder name,
 * loads the script for its title and step count, and stops at the first course it cannot offer.
 * stored_course_id applies the same naming rule, so database rows that hold a script's path and
 * rows that hold an id meet under one name.
 */
#include "server/catalogue.h"

#include <algorithm>

#include "driver/course_script.h"
#include "platform/pc/errors.h"

namespace server {

std::string course_id_of(const std::filesystem::path& script) {
    // Made absolute first so that a bare course.toml takes the name of the working directory; its
    // own parent path would be empty.
    const std::filesystem::path absolute = std::filesystem::absolute(script).lexically_normal();
    if (absolute.filename() == "course.toml") return absolute.parent_path().filename().string();
    return absolute.stem().string();
}

bool valid_course_id(std::string_view id) {
    if (id.empty() || id.size() > 64 || id.front() == '.') return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

std::string stored_course_id(const std::string& stored) {
    // A valid id holds no slash, so a slash marks a path. The path is taken apart as text, and the
    // script need not exist any more.
    if (stored.find('/') == std::string::npos) return stored;
    return course_id_of(stored);
}

namespace {

// The course scripts a path names: itself, or the courses of a folder.
std::vector<std::filesystem::path> scripts_of(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return {path};
    if (!std::filesystem::is_directory(path, ec))
        throw CatalogueError(path.string() + " is neither a course script nor a folder of courses");
    if (std::filesystem::is_regular_file(path / "course.toml", ec)) return {path / "course.toml"};
    std::vector<std::filesystem::path> scripts;
    std::error_code listing;
    for (const auto& entry : std::filesystem::directory_iterator(path, listing)) {
        std::error_code ignored;
        if (entry.is_directory(ignored) &&
            std::filesystem::is_regular_file(entry.path() / "course.toml", ignored))
            scripts.push_back(entry.path() / "course.toml");
    }
    // A folder that cannot be opened gives an iterator already at its end, and the loop does
    // nothing. This test must therefore come before the empty one, which would report a folder
    // without courses.
    if (listing)
        throw CatalogueError("cannot read the folder " + path.string() + ": " + listing.message());
    if (scripts.empty())
        throw CatalogueError("the folder " + path.string() +
                             " holds no course: a folder of courses has one folder per course, "
                             "each with its course.toml (FOLDER/NAME/course.toml)");
    // directory_iterator promises no order. Sorting keeps the list the same from run to run,
    // including the first course, which serve uses on its own.
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

}  // namespace

Catalogue Catalogue::load(const std::vector<std::filesystem::path>& paths) {
    std::vector<CatalogueCourse> courses;
    for (const auto& path : paths) {
        for (const auto& script : scripts_of(path)) {
            CatalogueCourse course;
            course.script = std::filesystem::absolute(script).lexically_normal();
            course.id = course_id_of(course.script);
            if (!valid_course_id(course.id))
                throw CatalogueError(
                    "the course " + course.script.string() + " would have the id \"" + course.id +
                    "\", which cannot be a course's id: rename its " +
                    (course.script.filename() == "course.toml" ? "folder" : "script") +
                    " with letters, digits, '-', '_' and '.' only");
            try {
                const driver::CourseScript loaded = driver::load_course_script(course.script);
                course.title = loaded.title.empty() ? course.id : loaded.title;
                course.steps = loaded.steps.size();
            } catch (const pc::CourseDataError& error) {
                throw CatalogueError("the course " + course.script.string() +
                                     " does not load: " + error.what());
            }
            // Naming one course twice also ends here: the folders courses and courses/demo given
            // together both yield "demo".
            for (const auto& other : courses)
                if (other.id == course.id)
                    throw CatalogueError("two courses have the id \"" + course.id + "\": " +
                                         other.script.string() + " and " + course.script.string() +
                                         "; a course's id is its folder's name (or its script's "
                                         "name), so rename one of them");
            courses.push_back(std::move(course));
        }
    }
    return Catalogue(std::move(courses));
}

// The pointer leads into courses_, so it must not be used after this Catalogue is destroyed or
// assigned to.
const CatalogueCourse* Catalogue::find(std::string_view id) const {
    for (const auto& course : courses_)
        if (course.id == id) return &course;
    return nullptr;
}

}  // namespace server
