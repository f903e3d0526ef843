/*
 * Writes a WAV file in one pass: a header whose sizes are worked out beforehand from the sample
 * count, then the samples as 16-bit integers.
 */
#include "wav.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "dsp.hpp"

namespace gemwood::synth {

namespace {

constexpr int kBitsPerSample = 16;
constexpr double kFullScale = 32767.0;

// WAV is little-endian whatever the host is.
void put(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xFFU));
    }
}

}  // namespace

void writeWav(const std::string& path, const std::vector<float>& interleaved, int channels) {
    // Binary mode stops platforms that translate line endings from altering sample bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot open " + path + " for writing");
    }
    const auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
    const auto blockAlign = static_cast<std::uint32_t>(channels * kBitsPerSample / 8);
    out.write("RIFF", 4);
    // Counts what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
    // chunk's header, then the samples.
    put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);  // size of the format chunk
    put(out, 1, 2);   // PCM
    put(out, static_cast<std::uint32_t>(channels), 2);
    put(out, kSampleRate, 4);
    put(out, kSampleRate * blockAlign, 4);
    put(out, blockAlign, 2);
    put(out, kBitsPerSample, 2);
    out.write("data", 4);
    put(out, dataBytes, 4);
    for (const float s : interleaved) {
        // Beyond this range the scaled value would not fit 16 bits: 1.5 would become 49151.
        const double clipped = std::clamp(static_cast<double>(s), -1.0, 1.0);
        const auto pcm = static_cast<std::int16_t>(std::lround(clipped * kFullScale));
        put(out, static_cast<std::uint16_t>(pcm), 2);
    }
    // Stream errors persist, so this one check also catches earlier failed writes.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace gemwood::synth
