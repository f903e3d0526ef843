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
};
inline constexpr std::array kSoundFiles{
    SoundFile{Sound::Pickup, "pickup.caf", false},      SoundFile{Sound::Gem, "gem.caf", false},
    SoundFile{Sound::Tap, "tapsound.caf", false},       SoundFile{Sound::Hurt, "hurtsound.caf", false},
    SoundFile{Sound::Bomb, "bomb.caf", false},          SoundFile{Sound::GameOver, "gameover.caf", false},
    SoundFile{Sound::Checkpoint, "checkpoint.caf", false}, SoundFile{Sound::MenuMusic, "gamemusic1.mp3", true},
    SoundFile{Sound::SpookMusic, "gamemusic2.mp3", true}, SoundFile{Sound::ClassicMusic, "gamemusic3.mp3", true},
    SoundFile{Sound::Footsteps, "footsteps.mp3", true},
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
