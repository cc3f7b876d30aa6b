// The courses one `course serve` offers: each course script with the short id that learners,
// trainers and the database know it by, its title and its number of steps.
//
// A course's id is the name of the folder its script is in when the script is called
// course.toml (courses/demo/course.toml is "demo"), and otherwise the script's name without
// ".toml" (courses/sales.toml is "sales"). It depends on nothing but those names, so it stays
// the same across restarts and on every instance that serves the same courses, wherever they
// keep them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct CatalogueCourse {
    std::string id;
    std::string title;
    std::filesystem::path script;  // absolute
    std::size_t steps = 0;
};

// A course that cannot be offered: the message names the file or folder and says why.
struct CatalogueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Catalogue {
  public:
    Catalogue() = default;
    explicit Catalogue(std::vector<CatalogueCourse> courses) : courses_(std::move(courses)) {}

    // The courses of course scripts and folders, in the order given. A folder holds one
    // folder per course, each with its course.toml (FOLDER/*/course.toml, in the order of
    // their names); a folder that has a course.toml of its own is that one course. Throws
    // CatalogueError for a path that is neither, a folder with no course, a script that does
    // not load, an id that cannot be one, and two courses with the same id.
    static Catalogue load(const std::vector<std::filesystem::path>& paths);

    const std::vector<CatalogueCourse>& courses() const { return courses_; }
    bool empty() const { return courses_.empty(); }
    // The course with this id, or nullptr.
    const CatalogueCourse* find(std::string_view id) const;

  private:
    std::vector<CatalogueCourse> courses_;
};

// The id of the course of this script (see above).
std::string course_id_of(const std::filesystem::path& script);

// An id is 1 to 64 letters, digits, '-', '_' and '.', not starting with '.' (it goes into
// addresses and commands as it is).
bool valid_course_id(std::string_view id);

// The course id of a course as a row of the database names it: older servers named it by the
// script's absolute path ("/srv/courses/demo/course.toml" is "demo").
std::string stored_course_id(const std::string& stored);

}  // namespace server
