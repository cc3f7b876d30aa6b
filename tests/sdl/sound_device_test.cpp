// The speaker through a sound device: SDL's disk audio driver writes what the card would play
// into a file, which must hold the tone at its pitch and length. Without a device the course
// goes on silently after one message.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/frontends/sdl/sdl_host.h"
#include "tests/sdl/scoped_env.h"
#include "tests/support/lesson_fixture.h"

namespace {

constexpr int kRate = 44100;  // the rate the window front end asks the device for

std::vector<std::int16_t> read_samples(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::int16_t> samples;
    std::int16_t sample;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
    return samples;
}

struct Sounding {
    std::size_t first = 0, last = 0;  // the first and last sample that is not silent
    std::vector<std::size_t> rises;   // samples where the wave goes from low to high
    std::size_t longest_silence = 0;  // within first..last
};

Sounding sounding(const std::vector<std::int16_t>& samples) {
    Sounding s;
    bool found = false;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0) {
            if (!found) s.first = i;
            found = true;
            s.last = i;
        }
    std::size_t silent = 0;
    for (std::size_t i = s.first + 1; found && i <= s.last; ++i) {
        if (samples[i - 1] <= 0 && samples[i] > 0) s.rises.push_back(i);
        silent = samples[i] == 0 ? silent + 1 : 0;
        s.longest_silence = std::max(s.longest_silence, silent);
    }
    return s;
}

using sdl_test::ScopedEnv;

struct SoundDevice : ::testing::Test {
    test_support::TempDir dir;
    std::ostringstream messages;
    ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};

    frontends::SdlOptions options() {
        frontends::SdlOptions o;
        o.messages = &messages;
        return o;
    }
    std::vector<std::int16_t> play(const std::function<void(frontends::SdlHost&)>& tones) {
        ScopedEnv disk("SDL_AUDIODRIVER", "disk");
        ScopedEnv file("SDL_DISKAUDIOFILE", (dir.path() / "speaker.raw").string());
        {
            frontends::SdlHost host(options());
            EXPECT_TRUE(host.has_sound()) << messages.str();
            tones(host);
        }
        return read_samples(dir.path() / "speaker.raw");
    }
};

TEST_F(SoundDevice, Note5ToneHasItsPitchAndLength) {
    const double hz =
        261.6256 * std::pow(2.0, (5 - 37) / 12.0);  // note 5 of the 84-note scale, 41.2 Hz
    const auto samples = play([&](frontends::SdlHost& host) { host.play_tone(hz, 500); });
    const Sounding s = sounding(samples);
    ASSERT_GE(s.rises.size(), 2u) << samples.size() << " samples";
    const double seconds = static_cast<double>(s.last - s.first + 1) / kRate;
    const double measured_hz =
        static_cast<double>(s.rises.size() - 1) * kRate / (s.rises.back() - s.rises.front());
    EXPECT_NEAR(seconds, 0.5, 0.5 * 0.02);
    EXPECT_NEAR(measured_hz, hz, hz * 0.02);
}

TEST_F(SoundDevice, TonesPlayedOneAfterAnotherJoinWithoutAGap) {
    const auto samples = play([](frontends::SdlHost& host) {
        host.play_tone(440, 100);
        host.play_tone(660, 100);
        host.play_tone(880, 100);
    });
    const Sounding s = sounding(samples);
    EXPECT_NEAR(static_cast<double>(s.last - s.first + 1) / kRate, 0.3, 0.3 * 0.02);
    EXPECT_LE(s.longest_silence, 1u);  // the square wave's edges only
}

TEST_F(SoundDevice, WithoutASoundDeviceTheCourseGoesOnSilently) {
    ScopedEnv no_sound("SDL_AUDIODRIVER", "no-such-sound-driver");
    frontends::SdlHost host(options());
    EXPECT_FALSE(host.has_sound());
    EXPECT_NE(messages.str().find("no sound device"), std::string::npos) << messages.str();
    EXPECT_NE(messages.str().find("the course goes on without sound"), std::string::npos)
        << messages.str();
    host.play_tone(440, 20);  // waits the tone's length instead
    host.play_tone(440, 20);
    EXPECT_EQ(messages.str().find("no sound device"),
              messages.str().rfind("no sound device"));  // said once
}

}  // namespace
