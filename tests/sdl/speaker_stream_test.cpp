// The speaker's sample stream: pitch and length of a tone, tones that join, silence between.
#include "platform/frontends/sdl/speaker_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using frontends::SpeakerStream;

constexpr int kRate = 44100;

// Note n of the 84-note scale in which note 37 is middle C (261.63 Hz): note 5 is 41.2 Hz.
double note(int n) { return 261.6256 * std::pow(2.0, (n - 37) / 12.0); }

std::vector<std::int16_t> render(SpeakerStream& stream, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    stream.render(samples.data(), count);
    return samples;
}

// The span of samples that sound, and the pitch measured over it from the rising edges.
struct Measured {
    double seconds = 0;
    double hz = 0;
};

Measured measure(const std::vector<std::int16_t>& samples, int rate) {
    std::ptrdiff_t first = -1, last = -1;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0) {
            if (first < 0) first = static_cast<std::ptrdiff_t>(i);
            last = static_cast<std::ptrdiff_t>(i);
        }
    if (first < 0) return {};
    std::vector<std::ptrdiff_t> rises;
    for (std::ptrdiff_t i = first + 1; i <= last; ++i)
        if (samples[i - 1] <= 0 && samples[i] > 0) rises.push_back(i);
    Measured m;
    m.seconds = static_cast<double>(last - first + 1) / rate;
    if (rises.size() >= 2)
        m.hz = static_cast<double>(rises.size() - 1) * rate /
               static_cast<double>(rises.back() - rises.front());
    return m;
}

TEST(SpeakerStream, Note5ForHalfASecondHasItsPitchAndLength) {
    SpeakerStream stream(kRate);
    const double hz = note(5);
    ASSERT_NEAR(hz, 41.2, 0.01);
    EXPECT_EQ(stream.queue_tone(hz, 500), kRate / 2);
    const auto samples = render(stream, kRate);
    const Measured m = measure(samples, kRate);
    EXPECT_NEAR(m.seconds, 0.5, 0.5 * 0.02);
    EXPECT_NEAR(m.hz, hz, hz * 0.02);
    for (std::size_t i = kRate / 2; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], 0) << "sound after the tone at " << i;
}

TEST(SpeakerStream, TonesQueuedTogetherFollowOneAnother) {
    SpeakerStream stream(kRate);
    EXPECT_EQ(stream.queue_tone(440, 100), 4410);
    EXPECT_EQ(stream.queue_tone(0, 50), 4410 + 2205);  // a rest keeps its place in time
    EXPECT_EQ(stream.queue_tone(880, 100), 4410 + 2205 + 4410);
    const auto samples = render(stream, 12000);
    const std::vector<std::int16_t> a(samples.begin(), samples.begin() + 4410);
    const std::vector<std::int16_t> rest(samples.begin() + 4410, samples.begin() + 6615);
    const std::vector<std::int16_t> b(samples.begin() + 6615, samples.begin() + 11025);
    EXPECT_NEAR(measure(a, kRate).hz, 440, 440 * 0.01);
    EXPECT_EQ(measure(rest, kRate).seconds, 0);
    EXPECT_NEAR(measure(b, kRate).hz, 880, 880 * 0.01);
    EXPECT_EQ(stream.queued_until(), 12000);  // idle: a new tone starts at once
}

TEST(SpeakerStream, JoinedTonesKeepThePhase) {
    // 440 Hz for 15 ms is 6.6 periods: the wave is in its low half when 660 Hz takes over, and
    // goes on there; a wave started afresh would begin high.
    SpeakerStream stream(kRate);
    const std::int64_t join = stream.queue_tone(440, 15);
    stream.queue_tone(660, 15);
    const auto samples = render(stream, static_cast<std::size_t>(join) + 10);
    EXPECT_LT(samples[join - 1], 0);
    EXPECT_LT(samples[join], 0);
    EXPECT_LT(samples[join + 1], 0);
}

TEST(SpeakerStream, SilenceBetweenTonesAndAFreshStartAfterIt) {
    SpeakerStream stream(kRate);
    stream.queue_tone(440, 15);
    auto first = render(stream, 2000);  // 661 samples of tone, then silence
    for (std::size_t i = 662; i < first.size(); ++i) ASSERT_EQ(first[i], 0) << i;
    const std::int64_t end = stream.queue_tone(440, 10);
    EXPECT_EQ(end, 2000 + 441);
    const auto second = render(stream, 500);
    EXPECT_GT(second[0], 0);  // a new period begins, in the high half
    for (std::size_t i = 441; i < second.size(); ++i) ASSERT_EQ(second[i], 0) << i;
}

TEST(SpeakerStream, SilenceDropsQueuedTones) {
    SpeakerStream stream(kRate);
    stream.queue_tone(440, 1000);
    render(stream, 100);
    stream.silence();
    for (auto sample : render(stream, 1000)) ASSERT_EQ(sample, 0);
}

TEST(SpeakerStream, PitchesAboveHalfTheRateStayQuiet) {
    // Averaging each sample over its time span keeps an inaudible pitch from turning into a
    // loud aliased one.
    SpeakerStream stream(kRate, 6000);
    stream.queue_tone(40000, 100);
    double sum_squares = 0;
    const auto samples = render(stream, 4410);
    for (auto s : samples) sum_squares += static_cast<double>(s) * s;
    EXPECT_LT(std::sqrt(sum_squares / samples.size()), 6000 * 0.25);
}

}  // namespace
