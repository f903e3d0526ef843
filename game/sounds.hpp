#pragma once
#include <array>
#include <string_view>

#include "engine/audio.hpp"

namespace gemwood::game {

// The game scene's sounds, in the order they are loaded and released.
enum class Sound { Pickup, Gem, Tap, Hurt, Bomb, GameOver, Checkpoint, MenuMusic, SpookMusic, ClassicMusic, Footsteps };
struct SoundFile {
    Sound sound;
    std::string_view name;
    bool stream;
    double level;  // its place in the mix: effects on top, the music below, the footsteps under it
};
// The three layers sit apart: effects at full level, the music on its channel at
// kMusicVolume, the footsteps a bed about 10 dB below the music.
inline constexpr double kEffectLevel = 1.0, kMusicLevel = 1.0, kFootstepsLevel = 0.3;
inline constexpr std::array kSoundFiles{
    SoundFile{Sound::Pickup, "pickup.caf", false, kEffectLevel},
    SoundFile{Sound::Gem, "gem.caf", false, kEffectLevel},
    SoundFile{Sound::Tap, "tapsound.caf", false, kEffectLevel},
    SoundFile{Sound::Hurt, "hurtsound.caf", false, kEffectLevel},
    SoundFile{Sound::Bomb, "bomb.caf", false, kEffectLevel},
    SoundFile{Sound::GameOver, "gameover.caf", false, kEffectLevel},
    SoundFile{Sound::Checkpoint, "checkpoint.caf", false, kEffectLevel},
    SoundFile{Sound::MenuMusic, "gamemusic1.mp3", true, kMusicLevel},
    SoundFile{Sound::SpookMusic, "gamemusic2.mp3", true, kMusicLevel},
    SoundFile{Sound::ClassicMusic, "gamemusic3.mp3", true, kMusicLevel},
    SoundFile{Sound::Footsteps, "footsteps.mp3", true, kFootstepsLevel},
};
inline constexpr double kMusicVolume = 0.5;

// The loaded sounds and the two channels the scene remembers.
struct Sounds {
    std::array<engine::AudioHandle, kSoundFiles.size()> handles{};
    int musicChannel = 0;      // 0: no music started
    int footstepsChannel = 0;

    engine::AudioHandle operator[](Sound s) const { return handles[static_cast<std::size_t>(s)]; }
    void load(engine::Audio& audio);
    // Stops every channel, then releases the sounds in their load order.
    void dispose(engine::Audio& audio);
};

}  // namespace gemwood::game
