#include "platform/frontends/sdl/speaker_stream.h"

#include <algorithm>
#include <cmath>

namespace frontends {
namespace {

// The integral of a square wave of period 1 (+1 in the first half, -1 in the second) from 0
// to x. A whole period adds nothing, so only the fraction of x counts.
double square_integral(double x) {
    const double u = x - std::floor(x);
    return u < 0.5 ? u : 1.0 - u;
}

}  // namespace

SpeakerStream::SpeakerStream(int sample_rate, std::int16_t amplitude)
    : sample_rate_(sample_rate), amplitude_(amplitude) {}

std::int64_t SpeakerStream::queue_tone(double hz, double ms) {
    const std::int64_t start = std::max(queued_until(), position_);
    const auto length =
        static_cast<std::int64_t>(std::llround(std::max(ms, 0.0) * sample_rate_ / 1000.0));
    if (length > 0) tones_.push_back({start, start + length, hz});
    return start + length;
}

void SpeakerStream::silence() { tones_.clear(); }

void SpeakerStream::render(std::int16_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = next_sample();
}

// Each sample is the wave's average over the sample's time span, which keeps high notes from
// turning into aliasing noise and puts a single in-between sample at each edge.
std::int16_t SpeakerStream::next_sample() {
    while (!tones_.empty() && tones_.front().end <= position_) tones_.pop_front();
    const bool sounding =
        !tones_.empty() && tones_.front().start <= position_ && tones_.front().hz > 0;
    ++position_;
    if (!sounding) {
        phase_ = 0;  // the next tone after a silence starts at the beginning of a period
        return 0;
    }
    const double step = tones_.front().hz / sample_rate_;
    const double level = (square_integral(phase_ + step) - square_integral(phase_)) / step;
    phase_ += step;
    phase_ -= std::floor(phase_);
    return static_cast<std::int16_t>(std::lround(level * amplitude_));
}

}  // namespace frontends
