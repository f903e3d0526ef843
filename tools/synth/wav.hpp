// Writing 16-bit PCM WAV files.
#pragma once

#include <string>
#include <vector>

namespace gemwood::synth {

// Writes interleaved samples (nominally in [-1, 1]; clipped there) as a 16-bit PCM WAV at
// kSampleRate with the given channel count. Throws std::runtime_error if the file cannot be written.
void writeWav(const std::string& path, const std::vector<float>& interleaved, int channels);

}  // namespace gemwood::synth
