// The PC speaker as a stream of sound samples: tones queued one after another, played as a
// square wave whose phase runs on across a change of pitch (so joined tones do not click),
// and silence whenever no tone sounds. No device and no clock: the window front end feeds it
// to the sound card from the audio callback and times tones by the samples it has rendered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace frontends {

class SpeakerStream {
  public:
    explicit SpeakerStream(int sample_rate, std::int16_t amplitude = 6000);

    // Queues a tone of `hz` for `ms` milliseconds after the tones already queued, or at once when
    // none is left; `hz` <= 0 is a rest. Returns the sample count at which the tone ends.
    std::int64_t queue_tone(double hz, double ms);
    // Drops every queued tone: silence from the next sample on.
    void silence();

    // Renders the next `count` mono samples.
    void render(std::int16_t* out, std::size_t count);

    std::int64_t samples_rendered() const { return position_; }
    // The sample count at which the last queued tone ends (at most samples_rendered() when idle).
    std::int64_t queued_until() const { return tones_.empty() ? position_ : tones_.back().end; }
    int sample_rate() const { return sample_rate_; }

  private:
    struct Tone {
        std::int64_t start, end;
        double hz;
    };
    std::int16_t next_sample();

    int sample_rate_;
    std::int16_t amplitude_;
    std::deque<Tone> tones_;
    std::int64_t position_ = 0;
    double phase_ = 0;  // position within the wave's period, 0 to 1 (the first half is high)
};

}  // namespace frontends
