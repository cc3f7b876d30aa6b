// The programs that can be started by name, and the runner that starts them in turn.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frame/lesson.h"
#include "frame/program_description.h"

namespace frame {

using ProgramBody = std::function<void(Lesson&)>;

struct Program {
    std::string name;
    std::string summary;  // one line for `course list`
    ProgramBody body;
    ProgramDescription description;  // what a step that starts it must give
};

class ProgramRegistry {
  public:
    void add(std::string name, std::string summary, ProgramBody body,
             ProgramDescription description);
    const Program* find(const std::string& name) const;
    std::vector<const Program*> all() const;

  private:
    std::map<std::string, Program> programs_;
};

// Runs `first`, then whatever program each one starts (a trampoline: no program returns into
// another and the stack does not grow), until a program ends without starting one. A program
// name that is not registered is a CourseDataError naming it and the program that started it.
void run_programs(const ProgramRegistry& registry, Lesson& lesson, const std::string& first);

}  // namespace frame
