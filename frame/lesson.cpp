/*
 * Replaces the open course text file with another, read whole from the disk as records.
 */
#include "frame/lesson.h"

namespace frame {

void Lesson::open_course_text(const std::string& name) {
    const std::string full_name = state.file_prefix + name;
    pc.files.close(kCourseTextFile);
    pc.files.open(kCourseTextFile, pc::RecordFile(full_name, pc.disk.read_all(full_name)));
}

}  // namespace frame
