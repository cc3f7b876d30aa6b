// Shared pieces of the fuzz targets: a headless lesson, and reading small numbers off the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/lesson.h"
#include "platform/frontends/headless/headless_host.h"
#include "platform/pc/machine.h"

namespace fuzz {

struct World {
    frontends::HeadlessHost host;
    pc::Machine machine{host};
    frame::CourseState state;
    frame::Lesson lesson{state, machine, std::string(40, ' ')};
    World() { machine.set_step_ms(0); }
};

// Takes bytes off the front of the input for parameters; what is left is the data.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    int take(int modulo) {
        if (size == 0) return 0;
        const int value = data[0] % modulo;
        ++data;
        --size;
        return value;
    }
    std::string rest() const { return std::string(reinterpret_cast<const char*>(data), size); }
};

}  // namespace fuzz
