// gemwood-synth NAME OUT.wav: renders one of the game's sounds to a 16-bit stereo WAV.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string_view>

#include "assets.hpp"
#include "wav.hpp"

namespace {

// A wrong argument count or an unknown name exits with 2, and a failed render or write with 1, so
// a build script can tell them apart.
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

// Effects are searched before streams, so an effect would win if both lists held the same name.
// The result points into lists that live until the program ends.
const gemwood::synth::SoundAsset* find(std::string_view name) {
    for (const auto* list : {&gemwood::synth::effectAssets(), &gemwood::synth::streamAssets()}) {
        const auto it = std::find_if(list->begin(), list->end(),
                                     [&](const auto& asset) { return asset.name == name; });
        if (it != list->end()) {
            return &*it;
        }
    }
    return nullptr;
}

void printNames(std::ostream& out) {
    out << "sounds:";
    for (const auto* list : {&gemwood::synth::effectAssets(), &gemwood::synth::streamAssets()}) {
        for (const auto& asset : *list) {
            out << ' ' << asset.name;
        }
    }
    out << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gemwood-synth NAME OUT.wav\n";
        printNames(std::cerr);
        return kExitUsage;
    }
    const auto* asset = find(argv[1]);
    if (asset == nullptr) {
        std::cerr << "gemwood-synth: unknown sound \"" << argv[1] << "\"\n";
        printNames(std::cerr);
        return kExitUsage;
    }
    try {
        // The sound is rendered in full before writeWav is entered, so a song that throws, for
        // instance over a part with the wrong number of steps, never reaches the output file.
        gemwood::synth::writeWav(argv[2], asset->render(), 2);
    } catch (const std::exception& e) {
        std::cerr << "gemwood-synth: " << argv[1] << ": " << e.what() << '\n';
        return kExitFailure;
    }
    return 0;
}
