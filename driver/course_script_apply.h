// Applies checked course-script values to the course state (included by course_script.h).
#pragma once

namespace driver {
namespace detail {

// Carries one entry through for_each_field: every field is offered, and the one whose name matches
// takes the value.
template <class ReadPicture>
struct ApplyVisitor {
    const StateValues::Entry& entry;
    // A reference, so one callable serves all entries without being copied.
    ReadPicture& read_picture;
    void number(const char* name, frame::Number& value) {
        if (entry.field == name) value = static_cast<frame::Number>(entry.number);
    }
    void text(const char* name, frame::Text& value) {
        if (entry.field == name) value = entry.text;
    }
    void list(const char* name, frame::List& value) {
        if (entry.field != name) return;
        // Slots beyond the given strings keep their values: two strings leave value[2] and later
        // alone.
        for (std::size_t i = 0; i < entry.list.size() && i < value.size(); ++i)
            value[i] = entry.list[i];
    }
    void picture(const char* name, frame::Picture& value) {
        if (entry.field == name) value = read_picture(entry.picture_file, entry.where);
    }
};

}  // namespace detail

template <class ReadPicture>
void apply_state_values(const StateValues& values, frame::CourseState& state,
                        ReadPicture&& read_picture) {
    // Each entry makes its own pass over the fields; a name that matches none changes nothing.
    for (const auto& entry : values.entries) {
        detail::ApplyVisitor<ReadPicture> visitor{entry, read_picture};
        frame::for_each_field(state, visitor);
    }
}

}  // namespace driver
