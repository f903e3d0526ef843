/*
 * Loads the sound table into handles by row number, which operator[] looks up by enum value, so
 * kSoundFiles and Sound must keep the same order.
 */
#include "game/sounds.hpp"

namespace gemwood::game {

void Sounds::load(engine::Audio& audio) {
    for (std::size_t i = 0; i < kSoundFiles.size(); ++i)
        handles[i] = kSoundFiles[i].stream ? audio.loadStream(kSoundFiles[i].name, kSoundFiles[i].level)
                                           : audio.loadSound(kSoundFiles[i].name, kSoundFiles[i].level);
}

void Sounds::dispose(engine::Audio& audio) {
    audio.stopAll();
    for (auto& h : handles) {
        audio.release(h);
        h = 0;
    }
}

}  // namespace gemwood::game
