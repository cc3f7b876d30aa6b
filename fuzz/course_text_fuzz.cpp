// Course text: a record file read by each reading rule, with substitution and re-wrap, printed.
#include "frame/course_text.h"
#include "fuzz/fuzz_support.h"
#include "platform/pc/errors.h"

// The first four input bytes choose the reader, the last record (1 to 64), the continuation value
// (0 to 5) and the width (1 to 80); the rest becomes the record file. A CourseDataError is an
// accepted outcome for bad input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in{data, size};
    const int rule = in.take(3);
    const int last = in.take(64) + 1;
    const int continuation = in.take(6);
    const int width = in.take(80) + 1;
    fuzz::World world;
    const std::string bytes = in.rest();
    world.machine.files.open(
        frame::kCourseTextFile,
        pc::RecordFile("FUZZ.DAT", std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    world.state.text_last_record = static_cast<float>(last);
    // Entry i is i copies of one letter, so entry 0 is empty and entry 3 is "ddd".
    for (int i = 0; i < 10; ++i)
        world.state.substitutions[i] = std::string(static_cast<std::size_t>(i), 'a' + i);
    try {
        int pointer = 1;
        for (int section = 0; section < 8 && pointer <= last; ++section) {
            const int before = pointer;
            if (rule == 0)
                frame::read_section_trimmed(world.lesson, pointer);
            else if (rule == 1)
                frame::read_section_paired(world.lesson, pointer);
            else
                frame::read_section_marked(world.lesson, pointer);
            frame::substitute_and_rewrap(world.state, continuation, width);
            int row = 1;
            frame::print_text_lines(world.lesson, row, 1 + continuation);
            // A reader that leaves the pointer unmoved is pushed on by one record, so the next
            // pass starts somewhere new.
            if (pointer == before) ++pointer;
        }
    } catch (const pc::CourseDataError&) {
    }
    return 0;
}
