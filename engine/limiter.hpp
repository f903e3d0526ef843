#pragma once
#include <cstddef>

namespace engine {

// The soft limiter at the end of the mix. Music, footsteps and effects each peak below full
// scale but can sum past it; the limiter leaves the mix untouched below its threshold and
// bends louder moments smoothly under its ceiling, so the output never clips. It follows
// the loudest channel of each frame at once and lets go over `releaseMs`. No allocation:
// it runs on the audio thread.
class Limiter {
public:
    // Levels are fractions of full scale; `threshold` < `ceiling` <= 1.
    Limiter(double threshold, double ceiling, double releaseMs, int sampleRate);

    // Limits `frames` interleaved frames of `channels` samples in place.
    void process(float* samples, std::size_t frames, int channels);

private:
    double threshold_, ceiling_, release_;
    double envelope_ = 0;
};

}  // namespace engine
