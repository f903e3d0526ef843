// The game's whole mix as a player hears it: a seeded session with music and sounds on,
// played in a real (off-screen) window at the wall clock's pace, its output captured by SDL's
// disk audio driver. Music, footsteps and effects each peak below full scale on their own;
// here their sum must too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

constexpr int kRateHz = 44100, kChannels = 2;
constexpr int kFrames = 900;            // 30 s of game time
constexpr double kCeiling = 0.975;      // the limiter's ceiling, with a hair for rounding
constexpr double kMinRmsDb = -32, kMaxRmsDb = -14;  // audible, and not squashed flat
// Before the bot's first tap (2.4 s into the game) only the menu music plays, on its channel
// at half volume: about 6 dB under the stream's own -15 dBFS. Measured from the music's first
// sound, since the device opens a moment before the game's first tick.
constexpr double kMenuFromS = 0.1, kMenuToS = 1.5;
constexpr float kOnset = 0.01F;
constexpr double kMenuMinDb = -26, kMenuMaxDb = -19;

double rmsDb(const std::vector<float>& mix, std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t i = begin; i < end && i < mix.size(); ++i) sum += static_cast<double>(mix[i]) * mix[i];
    return 10 * std::log10(sum / static_cast<double>(std::max<std::size_t>(end - begin, 1)));
}

TEST(Mix, ASeededSessionOfMusicFootstepsAndEffectsStaysBelowFullScale) {
    TempDir data, io;
    data.write("music.data", "yes");
    data.write("sound.data", "yes");
    const std::string capture = (io.path() / "mix.raw").string();
    const std::string trace = (io.path() / "trace.jsonl").string();
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    const Session s = runBinary({"--autoplay", "--seed", "3", "--frames", std::to_string(kFrames), "--no-ads",
                                 "--data-dir", data.path().string(), "--trace", trace});
    ASSERT_EQ(s.status, 0) << s.err;

    // Effects really sounded over the music and the footsteps.
    std::ifstream lines(trace);
    int effects = 0;
    bool music = false, footsteps = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"ev\":\"sound\"") == std::string::npos) continue;
        music = music || line.find("gamemusic") != std::string::npos;
        footsteps = footsteps || line.find("footsteps") != std::string::npos;
        if (footsteps && line.find(".caf") != std::string::npos) ++effects;
    }
    EXPECT_TRUE(music);
    EXPECT_GE(effects, 10) << "too few effects over the footsteps to test the mix";

    // The mix is 32-bit float, interleaved stereo.
    std::ifstream in(capture, std::ios::binary);
    std::vector<float> mix;
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);) mix.push_back(v);
    ASSERT_GE(mix.size(), static_cast<std::size_t>(kRateHz * kChannels * 20)) << "the capture is short";
    double peak = 0;
    std::size_t atFullScale = 0;
    for (const float v : mix) {
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
        atFullScale += std::fabs(v) >= 1.0F;
    }
    EXPECT_EQ(atFullScale, 0U);
    EXPECT_LE(peak, kCeiling);
    const double whole = rmsDb(mix, 0, mix.size());
    EXPECT_GE(whole, kMinRmsDb);
    EXPECT_LE(whole, kMaxRmsDb);
    const auto onset = static_cast<std::size_t>(
        std::find_if(mix.begin(), mix.end(), [](float v) { return std::fabs(v) > kOnset; }) - mix.begin());
    const auto sample = [onset](double seconds) {
        return onset - onset % kChannels + static_cast<std::size_t>(seconds * kRateHz) * kChannels;
    };
    const double menu = rmsDb(mix, sample(kMenuFromS), sample(kMenuToS));
    EXPECT_GE(menu, kMenuMinDb) << "the menu music is too quiet";
    EXPECT_LE(menu, kMenuMaxDb) << "the menu music plays above its channel's volume";
}

}  // namespace
}  // namespace gemwood::testing
