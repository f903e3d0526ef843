#include "engine/limiter.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

Limiter::Limiter(double threshold, double ceiling, double releaseMs, int sampleRate)
    : threshold_(threshold), ceiling_(ceiling), release_(std::exp(-1000.0 / (releaseMs * sampleRate))) {}

void Limiter::process(float* samples, std::size_t frames, int channels) {
    const double room = ceiling_ - threshold_;
    for (std::size_t f = 0; f < frames; ++f) {
        float* frame = samples + f * static_cast<std::size_t>(channels);
        double peak = 0;
        for (int c = 0; c < channels; ++c) peak = std::max(peak, static_cast<double>(std::fabs(frame[c])));
        envelope_ = std::max(peak, envelope_ * release_);
        if (envelope_ <= threshold_) continue;
        // Above the threshold the level is bent by a tanh, which stays under the ceiling
        // however loud the sum gets; the envelope is never below this frame's peak, so
        // neither is any sample over the ceiling.
        const double limited = threshold_ + room * std::tanh((envelope_ - threshold_) / room);
        const auto gain = static_cast<float>(limited / envelope_);
        for (int c = 0; c < channels; ++c) frame[c] *= gain;
    }
}

}  // namespace engine
