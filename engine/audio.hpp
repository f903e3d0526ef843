#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

namespace engine {

// A loaded sound or stream; 0 is none.
using AudioHandle = std::uint32_t;

// Sounds and streams over SDL2_mixer, summed in floating point and softly limited at the end
// of the mix, so that no sum of them clips. Channels are numbered from 1 and the lowest free
// one is taken; which channel is busy, and fades, are kept on the game clock, so a
// headless run (on the mixer's dummy driver, where every file is really decoded) gives
// the same channels every time. The master volume governs the music too.
class Audio {
public:
    static constexpr int kChannels = 32;

    Audio(const Assets& assets, Trace& trace);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Opens the output; without a sound device the game goes on silent (one console line).
    void open(bool headless);
    // Never opened, and sounds are their names alone: no file is looked for or decoded (a
    // run played for its rules alone).
    void useNamesOnly() { namesOnly_ = true; }
    void close();

    // Decodes a short sound whole, once per file while the mixer is open (a later load of the
    // same file shares its samples); traced with its length when the output is open. `level`
    // (0..1) is its place in the mix: it scales every channel volume the sound plays at.
    // Throws AssetError for a missing or broken file.
    AudioHandle loadSound(std::string_view name, double level = 1);
    // Opens a long stream, decoded while it plays; `level` as for a sound. Throws AssetError.
    AudioHandle loadStream(std::string_view name, double level = 1);
    // Stops it wherever it plays and frees it (a sound's decoded samples are kept for the
    // next load of its file); harmless for 0 or a released handle.
    void release(AudioHandle handle);

    // The lowest channel with nothing playing, or 0 when all are busy.
    int findFreeChannel() const;
    // Plays on `channel` (0: the lowest free one); loops -1 forever, N for N more times.
    // Returns the channel, or 0 when none was free.
    int play(AudioHandle handle, int channel = 0, int loops = 0, std::int64_t fadeInMs = 0);
    void stop(int channel);
    void stopAll();
    // Channel volume 0..1, scaled by the master volume, for what plays on the channel now or
    // is played on it next; when that playback ends (stopped or finished) it returns to 1,
    // so a channel turned down for the music never mutes a later effect.
    void setVolume(int channel, double volume);
    double volume(int channel) const;
    void setMasterVolume(double volume);
    double masterVolume() const { return master_; }
    bool busy(int channel) const;
    std::string_view playing(int channel) const;

    // Frees finished channels and advances fades; once per tick.
    void update(Time now);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Trace& trace_;
    double master_ = 1.0;
    bool namesOnly_ = false;
};

}  // namespace engine
