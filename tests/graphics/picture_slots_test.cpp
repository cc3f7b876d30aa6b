// The picture slots of the customer-agrees screen, the framed text and the two picture shows:
// every picture file a program loads fits a slot of the program's own size, and one byte more
// is refused with a message naming the file.
#include <gtest/gtest.h>

#include "modules/agreement_screen/agreement_screen.h"
#include "modules/framed_text/framed_text.h"
#include "modules/picture_show_cnk/picture_show_cnk.h"
#include "modules/picture_show_grp/picture_show_grp.h"
#include "platform/pc/errors.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/support/case_names.h"

namespace {

using graphics_test::GraphicsFixture;
using graphics_test::solid;

// Every picture the four programs load, small, so that each program runs to its end.
struct SlotsFixture : GraphicsFixture {
    SlotsFixture() {
        // Spelling matters in this list: a slot case finds its file under the same name, so
        // "Cnb2.SCR" and "CNb3.SCR" must be written alike here and in the cases below.
        for (const char* name :
             {"odis.scr", "bj1.scr", "tcus.scr", "otak.scr", "ALPO.scr", "CNKO.SCR", "CNK1.SCR",
              "Cnb2.SCR", "CNb3.SCR", "csit.scr", "GRP3.SCR", "GRP4.SCR"})
            picture(name, solid(4, 4, '1'));
        // The drive letter mapped here has to match program_drive, and the font goes into the
        // mapped directory PROG.
        machine.disk.map_drive('A', disk_dir.path() / "PROG");
        disk_dir.write("PROG/CHAR64.FNT", graphics_test::block_font());
        state.program_drive = "A";
        state.frame_picture = graphics_test::image_block(solid(4, 4, '3'));
        state.module_arg1 = "1";
        state.module_arg2 = "2";
        state.module_arg3 = "2";
        state.return_program = "driver";
        // Wait code 2 lets any key end the start-up wait. The three spaces scripted below serve
        // all four programs, and the tests do not check how many are left.
        state.next_step = 2;
        open_text({"a line", ">"});
        state.text_first_record = 1;
        state.text_last_record = 2;
        keys("   ");
    }
};

struct SlotCase {
    const char* program;
    const char* file;
    // Bytes of the whole image block, padding included, not of the pixels alone.
    std::size_t capacity;
};

void PrintTo(const SlotCase& c, std::ostream* out) {
    *out << c.program << ": " << c.file << " in " << c.capacity << " bytes";
}

// A name that matches none of these lines runs nothing and raises no error here, so a new program
// needs a line as well as its cases.
void run_program(SlotsFixture& f, const std::string& program) {
    if (program == "agreement_screen") f.run(modules::agreement_screen);
    if (program == "framed_text") f.run(modules::framed_text);
    if (program == "picture_show_cnk") f.run(modules::picture_show_cnk);
    if (program == "picture_show_grp") f.run(modules::picture_show_grp);
}

class ProgramSlots : public ::testing::TestWithParam<SlotCase> {};

// Each half builds its own fixture, so nothing the first run loaded reaches the second. The other
// pictures stay small, which leaves the file under test as the one that can be refused.
TEST_P(ProgramSlots, HoldPicturesUpToTheirCapacity) {
    const SlotCase& c = GetParam();
    const graphics_test::Art art = solid(4, 4, '2');
    // The padding is worked out from the real block size. For ALPO.scr it is 102 - block for the
    // exact fit and 103 - block for the refusal. The subtraction is unsigned, so a capacity must
    // not be smaller than the 4 by 4 block.
    const std::size_t block = graphics_test::image_block(art).size();
    {
        SlotsFixture f;
        f.picture(c.file, art, c.capacity - block);
        EXPECT_NO_THROW(run_program(f, c.program));
        EXPECT_EQ(f.state.prompt_position, "2539");  // it ran to its hand-back
    }
    {
        SlotsFixture f;
        f.picture(c.file, art, c.capacity + 1 - block);
        try {
            run_program(f, c.program);
            ADD_FAILURE() << "a picture one byte larger than its slot was loaded";
        } catch (const pc::CourseDataError& error) {
            // Another exception type is not caught here and fails the test as well; the name must
            // appear in the message exactly as the case spells it.
            EXPECT_NE(std::string(error.what()).find(c.file), std::string::npos) << error.what();
        }
    }
}

// Each of the twelve pictures the fixture writes has one case.
INSTANTIATE_TEST_SUITE_P(Slots, ProgramSlots,
                         ::testing::Values(SlotCase{"agreement_screen", "odis.scr", 550},
                                           SlotCase{"agreement_screen", "bj1.scr", 550},
                                           SlotCase{"agreement_screen", "tcus.scr", 550},
                                           SlotCase{"agreement_screen", "otak.scr", 550},
                                           SlotCase{"framed_text", "ALPO.scr", 102},
                                           SlotCase{"picture_show_cnk", "CNKO.SCR", 9102},
                                           SlotCase{"picture_show_cnk", "CNK1.SCR", 2550},
                                           SlotCase{"picture_show_cnk", "Cnb2.SCR", 9102},
                                           SlotCase{"picture_show_cnk", "CNb3.SCR", 2550},
                                           SlotCase{"picture_show_cnk", "csit.scr", 9102},
                                           SlotCase{"picture_show_grp", "GRP3.SCR", 6224},
                                           SlotCase{"picture_show_grp", "GRP4.SCR", 6224}),
                         test_support::CaseName());

}  // namespace
