// Note strings on the speaker: frequencies of the scale, lengths, and malformed strings.
#include "platform/pc/notes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/frontends/headless/headless_host.h"
#include "platform/pc/errors.h"

namespace {

using testing::HasSubstr;

TEST(NoteFrequency, FollowsTheEqualTemperedScaleFromMiddleC) {
    struct Case {
        int note;
        double hz;
    };
    // The values follow 440 * 2^((note - 46) / 12) Hz: note 37 lies nine semitones below 46, so
    // 440 * 2^(-9/12) gives 261.63. The tolerance covers rounding to two decimals.
    for (const Case& c : std::vector<Case>{
             {37, 261.63}, {46, 440.00}, {5, 41.20}, {15, 73.42}, {1, 32.70}, {84, 3951.07}})
        EXPECT_NEAR(pc::note_frequency(c.note), c.hz, 0.01) << "note " << c.note;
}

struct Speaker : testing::Test {
    frontends::HeadlessHost host;
    pc::Machine machine{host};
};

TEST_F(Speaker, AQuarterNoteTakesHalfASecondAndSoundsForSevenEighths) {
    pc::play_notes(machine, "l4n5");
    ASSERT_EQ(machine.sounds().size(), 1u);
    EXPECT_NEAR(machine.sounds()[0].hz, 41.20, 0.01);
    // A quarter note takes 500 ms of the clock and sounds for 7/8 of it, 437.5 ms.
    EXPECT_DOUBLE_EQ(machine.sounds()[0].duration_ms, 437.5);
    EXPECT_DOUBLE_EQ(machine.clock_ms(), 500);
}

TEST_F(Speaker, TheLengthHoldsForLaterNotesAndRestsAreSilent) {
    pc::play_notes(machine, "N15 l8 n37 n0 L 1 n46");
    // A whole note takes 2000 ms, so l8 gives 250 ms: note 37 starts at 500, the rest n0 moves the
    // clock from 750 to 1000 without adding a sound, and note 46 runs from there to 3000.
    const std::vector<pc::SoundEvent> expected = {
        {pc::note_frequency(15), 437.5, 0},  // the length is 4 until set
        {pc::note_frequency(37), 218.75, 500},
        {pc::note_frequency(46), 1750, 500 + 250 + 250},
    };
    EXPECT_EQ(machine.sounds(), expected);
    EXPECT_DOUBLE_EQ(machine.clock_ms(), 3000);
}

TEST_F(Speaker, MalformedStringsAreErrorsAndPlayNothing) {
    struct Case {
        const char* notes;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"l4n85", "plays note 85"},
        {"l0n5", "sets the length 0"},
        {"l65n5", "sets the length 65"},
        {"n5 x3", "letter \"x\""},
        {"l4n", "no number after \"n\""},
        {"n-5", "no number after \"n\""},
        {"l99999999999n1", "sets the length"},
    };
    for (const Case& c : cases) {
        try {
            pc::play_notes(machine, c.notes);
            ADD_FAILURE() << c.notes << " was accepted";
        } catch (const pc::CourseDataError& error) {
            EXPECT_THAT(error.what(), AllOf(HasSubstr(c.notes), HasSubstr(c.problem)));
        }
    }
    // The cases share one machine, so one check after the loop covers them. "n5 x3" opens with a
    // valid note, which stays silent only if the whole string is checked before anything sounds.
    EXPECT_TRUE(machine.sounds().empty());
    EXPECT_EQ(machine.clock_ms(), 0);
}

}  // namespace
