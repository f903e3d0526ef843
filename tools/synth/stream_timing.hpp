// Tempo and length of each looping stream. The synthesiser renders exactly this many frames,
// and the asset test checks the decoded MP3s against the same numbers.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace gemwood::synth {

struct StreamTiming {
    std::string_view name;
    int bpm;
    int beatsPerBar;
    int bars;

    // Frames in one beat at 44100 Hz; every tempo here divides a minute of frames exactly.
    constexpr std::size_t framesPerBeat() const {
        return static_cast<std::size_t>(44100 * 60 / bpm);
    }
    constexpr std::size_t framesPerBar() const {
        return framesPerBeat() * static_cast<std::size_t>(beatsPerBar);
    }
    // Length of the loop: a whole number of bars.
    constexpr std::size_t frames() const {
        return framesPerBar() * static_cast<std::size_t>(bars);
    }
};

inline constexpr std::array<StreamTiming, 4> kStreamTimings = {{
    {"gamemusic1", 90, 4, 24},  // menu: verse, bridge, verse varied; 64 s
    {"gamemusic2", 120, 4, 32}, // spook run: verse, chorus, interlude, verse varied; 64 s
    {"gamemusic3", 140, 4, 36}, // classic run: tune, tune again, second theme, breakdown, tune varied; 61.7 s
    {"footsteps", 180, 6, 1},   // six footfalls: 2 s
}};

static_assert([] {
    for (const StreamTiming& t : kStreamTimings) {
        if ((44100 * 60) % t.bpm != 0) {
            return false;
        }
    }
    return true;
}(), "every stream tempo must give a whole number of frames per beat");

}  // namespace gemwood::synth
