// The sounds gemwood-synth can make, by the names the game loads them under.
#pragma once

#include <string_view>
#include <vector>

namespace gemwood::synth {

// A named sound and the function that renders it as interleaved stereo at kSampleRate.
struct SoundAsset {
    std::string_view name;
    std::vector<float> (*render)();
};

// The one-shot sound effects (written as WAV, played as chunks).
const std::vector<SoundAsset>& effectAssets();

// The looping streams (encoded to MP3, played as music); each renders exactly the frames its
// entry in kStreamTimings gives.
const std::vector<SoundAsset>& streamAssets();

}  // namespace gemwood::synth
