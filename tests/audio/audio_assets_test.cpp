// The sound assets as the game hears them: each file is decoded by SDL2_mixer's own loaders
// (WAV for effects, MP3 for streams) into the mixer's output format, then measured.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "stream_timing.hpp"

namespace gemwood::synth {

// Names a stream in test output instead of dumping its bytes.
void PrintTo(const StreamTiming& timing, std::ostream* out) { *out << timing.name; }

}  // namespace gemwood::synth

namespace {

constexpr int kRateHz = 44100;
constexpr int kChannels = 2;
constexpr int kChunkFrames = 1024;
constexpr double kFullScale = 32768.0;
constexpr double kMaxPeakFs = 0.89;         // about 1 dB of headroom
constexpr double kEdgeSampleFs = 0.01;      // first and last sample of an effect: silence
constexpr double kEdgeWindowMs = 0.5;       // ... and the fade over this stretch stays low
constexpr double kEdgeWindowFs = 0.1;
constexpr double kMinEffectMs = 30.0;
constexpr double kMaxEffectMs = 2000.0;
constexpr double kLengthToleranceMs = 5.0;  // an encoder delay or padding left in is ~25 ms
constexpr double kMinStreamRmsFs = 0.02;    // a silent stream would pass the seam check vacuously
// The step from the last frame back to the first may be no larger than a few times the RMS
// step of the music itself. MP3 coding noise makes the seam step as large as an ordinary step
// (measured at up to about 1.1x here); a note cut off at the seam measured 6 to 8 times it.
constexpr double kMaxSeamStepRatio = 3.0;

// Interleaved stereo 16-bit frames, as the mixer plays them.
struct Decoded {
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return samples.size() / kChannels; }
    double at(std::size_t frame, int channel) const {
        return samples[frame * kChannels + static_cast<std::size_t>(channel)] / kFullScale;
    }
    double peak() const {
        double p = 0.0;
        for (const std::int16_t s : samples) {
            p = std::max(p, std::abs(s / kFullScale));
        }
        return p;
    }
    double rms(int channel) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < frames(); ++i) {
            sum += at(i, channel) * at(i, channel);
        }
        return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(frames(), 1)));
    }
    // Largest magnitude over frames [begin, end).
    double maxAbs(std::size_t begin, std::size_t end, int channel) const {
        double m = 0.0;
        for (std::size_t i = begin; i < end && i < frames(); ++i) {
            m = std::max(m, std::abs(at(i, channel)));
        }
        return m;
    }
    // RMS of the difference between neighbouring frames: the music's typical step.
    double rmsStep(int channel) const {
        double sum = 0.0;
        for (std::size_t i = 1; i < frames(); ++i) {
            const double d = at(i, channel) - at(i - 1, channel);
            sum += d * d;
        }
        return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(frames(), 2) - 1));
    }
};

std::size_t framesForMs(double ms) {
    return static_cast<std::size_t>(std::lround(ms * kRateHz / 1000.0));
}

std::string assetPath(const std::string& file) { return std::string(GEMWOOD_ASSET_DIR) + "/" + file; }

class AudioAssetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_AUDIO) != 0) {
            setupError_ = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        if (Mix_OpenAudio(kRateHz, AUDIO_S16SYS, kChannels, kChunkFrames) != 0) {
            setupError_ = std::string("Mix_OpenAudio: ") + Mix_GetError();
            return;
        }
        int rate = 0;
        Uint16 format = 0;
        int channels = 0;
        Mix_QuerySpec(&rate, &format, &channels);
        if (rate != kRateHz || format != AUDIO_S16SYS || channels != kChannels) {
            setupError_ = "the mixer opened in another format than the game asks for";
        }
    }

    static void TearDownTestSuite() {
        Mix_CloseAudio();
        SDL_Quit();
    }

    void SetUp() override { ASSERT_TRUE(setupError_.empty()) << setupError_; }

    // Decodes a whole file with Mix_LoadWAV, which the game uses for every format.
    static Decoded load(const std::string& file) {
        const auto freeChunk = [](Mix_Chunk* c) { Mix_FreeChunk(c); };
        const std::unique_ptr<Mix_Chunk, decltype(freeChunk)> chunk(
            Mix_LoadWAV(assetPath(file).c_str()), freeChunk);
        Decoded out;
        if (chunk == nullptr) {
            ADD_FAILURE() << file << " did not decode: " << Mix_GetError();
            return out;
        }
        const auto* begin = reinterpret_cast<const std::int16_t*>(chunk->abuf);
        out.samples.assign(begin, begin + chunk->alen / sizeof(std::int16_t));
        return out;
    }

private:
    static inline std::string setupError_;
};

// --- effects --------------------------------------------------------------------------------

class EffectTest : public AudioAssetTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EffectTest, DecodesBelowFullScaleAndStartsAndEndsInSilence) {
    const std::string file = std::string(GetParam()) + ".wav";
    const Decoded sound = load(file);
    ASSERT_GE(sound.frames(), framesForMs(kMinEffectMs)) << file;
    EXPECT_LE(sound.frames(), framesForMs(kMaxEffectMs)) << file;
    EXPECT_LE(sound.peak(), kMaxPeakFs) << file;
    const std::size_t n = sound.frames();
    const std::size_t window = framesForMs(kEdgeWindowMs);
    for (int ch = 0; ch < kChannels; ++ch) {
        SCOPED_TRACE(file + " channel " + std::to_string(ch));
        EXPECT_LE(std::abs(sound.at(0, ch)), kEdgeSampleFs) << "first sample clicks";
        EXPECT_LE(std::abs(sound.at(n - 1, ch)), kEdgeSampleFs) << "last sample clicks";
        EXPECT_LE(sound.maxAbs(0, window, ch), kEdgeWindowFs) << "starts too abruptly";
        EXPECT_LE(sound.maxAbs(n - window, n, ch), kEdgeWindowFs) << "is cut off at the end";
    }
}

INSTANTIATE_TEST_SUITE_P(AllEffects, EffectTest,
                         ::testing::Values("pickup", "gem", "tapsound", "hurtsound", "bomb",
                                           "gameover", "checkpoint"),
                         [](const auto& suite) { return std::string(suite.param); });

// --- streams --------------------------------------------------------------------------------

class StreamTest : public AudioAssetTest,
                   public ::testing::WithParamInterface<gemwood::synth::StreamTiming> {};

TEST_P(StreamTest, DecodesToWholeBarsAndLoopsWithoutASeam) {
    const gemwood::synth::StreamTiming& timing = GetParam();
    const std::string file = std::string(timing.name) + ".mp3";
    const Decoded stream = load(file);
    ASSERT_GT(stream.frames(), 1U) << file;

    // Length: the encoder's delay and padding must be gone, or the loop would stutter.
    const double lengthErrorMs =
        (static_cast<double>(stream.frames()) - static_cast<double>(timing.frames())) * 1000.0 / kRateHz;
    EXPECT_LE(std::abs(lengthErrorMs), kLengthToleranceMs)
        << file << " decodes to " << stream.frames() << " frames; " << timing.bars << " bars at "
        << timing.bpm << " bpm are " << timing.frames();

    EXPECT_LE(stream.peak(), kMaxPeakFs) << file;

    const std::size_t last = stream.frames() - 1;
    for (int ch = 0; ch < kChannels; ++ch) {
        SCOPED_TRACE(file + " channel " + std::to_string(ch));
        EXPECT_GE(stream.rms(ch), kMinStreamRmsFs) << "is nearly silent";
        const double seam = std::abs(stream.at(0, ch) - stream.at(last, ch));
        const double typical = stream.rmsStep(ch);
        EXPECT_LE(seam, kMaxSeamStepRatio * typical)
            << "the loop jumps by " << seam << " from its last frame to its first; the music's "
            << "typical step is " << typical;
    }
}

INSTANTIATE_TEST_SUITE_P(AllStreams, StreamTest,
                         ::testing::ValuesIn(gemwood::synth::kStreamTimings),
                         [](const auto& suite) { return std::string(suite.param.name); });

}  // namespace
