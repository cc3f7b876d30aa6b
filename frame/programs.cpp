/*
 * Keeps the programs by name and runs them one after another. Each body returns to the loop in
 * run_programs, which then asks the emulated PC for the next name, so a chain of programs of any
 * length uses one stack frame here.
 */
#include "frame/programs.h"

#include "platform/pc/errors.h"
#include "platform/pc/shown_text.h"

namespace frame {

void ProgramRegistry::add(std::string name, std::string summary, ProgramBody body,
                          ProgramDescription description) {
    // `name` is both the key and a member, so it is copied, not moved. Adding a name again
    // replaces its program.
    programs_[name] = Program{name, std::move(summary), std::move(body), std::move(description)};
}

const Program* ProgramRegistry::find(const std::string& name) const {
    auto it = programs_.find(name);
    return it == programs_.end() ? nullptr : &it->second;
}

std::vector<const Program*> ProgramRegistry::all() const {
    std::vector<const Program*> list;
    // The map keeps its keys sorted, so the list comes out in name order, not in the order of
    // adding.
    for (const auto& [name, program] : programs_) list.push_back(&program);
    return list;
}

void run_programs(const ProgramRegistry& registry, Lesson& lesson, const std::string& first) {
    std::string name = first;
    std::string started_by;
    for (;;) {
        const Program* program = registry.find(name);
        if (program == nullptr) {
            std::string message = "there is no program called " + pc::quoted_text(name);
            if (!started_by.empty())
                message += " (started by " + started_by + " through return_program)";
            throw pc::CourseDataError(message +
                                      "; `course list` shows the programs that can be started");
        }
        lesson.pc.set_current_program(name);
        program->body(lesson);
        auto next = lesson.pc.take_next_program();
        if (!next) return;
        // Must be saved before `name` changes, since the error for an unknown program names its
        // starter.
        started_by = name;
        name = *next;
    }
}

}  // namespace frame
