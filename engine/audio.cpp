/*
 * Plays sounds and streams on numbered channels through SDL_mixer, while the channel table, kept
 * on the game's clock, decides when a playback ends. Loading yields a handle, an index into the
 * clip list; play ties a handle to a channel and update, called with the current time, frees
 * finished channels and sends changed volumes to the mixer. With no mixer open the table works the
 * same and only the SDL calls are skipped. Clips loaded before open have no decoded data, so open
 * comes first. SDL's audio thread enters through the post-mix hook, which runs the limiter.
 */
#include "engine/audio.hpp"
#include "engine/limiter.hpp"
#include "engine/platform.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

constexpr int kFrequency = 44100;
// Mix_OpenAudio counts this argument in sample frames: 1024 at 44100 Hz is about 23 ms of sound
// per mix.
constexpr int kMixChunkBytes = 1024;
// The mix is summed in floating point, which SDL does not clip, and limited at the end:
// untouched up to 0.75 of full scale, never above 0.97.
constexpr double kLimiterThreshold = 0.75, kLimiterCeiling = 0.97, kLimiterReleaseMs = 120;

// Ownership of the chunk depends on the kind: a sound borrows it from decodedSounds, a stream owns
// the one that play() may decode for it. The music object always belongs to its clip.
struct Clip {
    std::string name;
    std::string path;
    bool stream = false;
    bool alive = false;
    Mix_Chunk* chunk = nullptr;   // sounds; streams that must play beside another stream
    Mix_Music* music = nullptr;   // streams
    double durationMs = 0;        // 0 when unknown
    double level = 1;             // its place in the mix, 0..1
};

// A slot with clip 0 is free. An appliedMix of -1 matches no real volume, so the next update is
// sure to send one to the mixer.
struct Channel {
    AudioHandle clip = 0;
    bool forever = false;
    bool viaMusic = false;
    Time end;
    Time fadeStart, fadeEnd;
    double volume = 1;
    int appliedMix = -1;
};

}  // namespace

struct Audio::Impl {
    const Assets& assets;
    bool opened = false;    // the mixer is open (a device, or the dummy driver)
    int freq = kFrequency;
    Uint16 format = AUDIO_F32SYS;
    std::optional<Limiter> limiter;  // used on the audio thread only
    int outChannels = 2;
    std::vector<Clip> clips{Clip{}};  // handle 0 is none
    // Every sound decoded so far, by file, kept until the mixer closes: each build of a scene
    // loads its sounds again, and decoding them again would be most of a rebuild.
    std::unordered_map<std::string, Mix_Chunk*> decodedSounds;
    // Index 0 is unused, as channel 0 asks play() to pick one; channel n here is SDL_mixer's
    // channel n - 1.
    std::array<Channel, kChannels + 1> channels{};
    Time now;

    explicit Impl(const Assets& a) : assets(a) {}

    // Gives null for handle 0, an unknown handle or a released one. The pointer lasts only until
    // the next load, which may move the vector's elements.
    Clip* clip(AudioHandle h) {
        if (h == 0 || h >= clips.size() || !clips[h].alive) return nullptr;
        return &clips[h];
    }
    // For 32-bit stereo at 44100 Hz, 352800 bytes are 44100 frames of 8 bytes, so 1000 ms.
    double chunkMs(const Mix_Chunk* c) const {
        const int bytesPerSample = SDL_AUDIO_BITSIZE(format) / 8;
        const double frames = static_cast<double>(c->alen) / (bytesPerSample * outChannels);
        return frames * 1000.0 / freq;
    }
    bool musicInUse() const {
        return std::any_of(channels.begin() + 1, channels.end(), [](const Channel& c) { return c.clip && c.viaMusic; });
    }
};

Audio::Audio(const Assets& assets, Trace& trace) : impl_(std::make_unique<Impl>(assets)), trace_(trace) {}

// The post-mix hook holds a pointer to Impl, so it has to be unhooked before impl_ is destroyed.
Audio::~Audio() { close(); }

void Audio::open(bool headless) {
    if (impl_->opened) return;
    auto tryOpen = [&]() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        if (Mix_OpenAudio(kFrequency, AUDIO_F32SYS, 2, kMixChunkBytes) != 0) {
            // SDL picks its driver when the audio subsystem starts; shutting it down here lets the
            // second attempt see the dummy driver's setting.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    };
    // A browser has no dummy driver (it would need a thread of its own): a headless page
    // opens the page's audio like any other, and the channels keep to the game clock anyway.
    if (headless && !kInBrowser) SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    bool ok = tryOpen();
    if (!ok && !headless) {
        // No sound device: the dummy driver still decodes everything, so the game runs silent.
        std::printf("no sound device (%s): the game runs silent\n", Mix_GetError());
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        ok = tryOpen();
    }
    if (!ok) {
        std::printf("audio disabled: %s\n", Mix_GetError());
        return;
    }
    impl_->opened = true;
    // The device may have been opened with other values than those asked for; durations and the
    // limiter rely on the real ones.
    Mix_QuerySpec(&impl_->freq, &impl_->format, &impl_->outChannels);
    if (impl_->format == AUDIO_F32SYS) {
        // The limiter is made before the hook is set, since the audio thread may call the hook at
        // once and uses it unchecked.
        impl_->limiter.emplace(kLimiterThreshold, kLimiterCeiling, kLimiterReleaseMs, impl_->freq);
        Mix_SetPostMix(
            [](void* impl, Uint8* stream, int bytes) {
                auto& self = *static_cast<Impl*>(impl);
                const int frameBytes = static_cast<int>(sizeof(float)) * self.outChannels;
                self.limiter->process(reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes / frameBytes),
                                      self.outChannels);
            },
            impl_.get());
    }
    Mix_AllocateChannels(kChannels);
    Mix_Init(MIX_INIT_MP3);
}

void Audio::close() {
    if (!impl_->opened) return;
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    // Releasing goes through stop(), which halts playback only while opened is true, so the flag
    // is cleared last. Shared chunks are freed after this loop, once no clip borrows them.
    for (AudioHandle h = 1; h < impl_->clips.size(); ++h) release(h);
    for (const auto& [path, chunk] : impl_->decodedSounds) Mix_FreeChunk(chunk);
    impl_->decodedSounds.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    impl_->opened = false;
}

AudioHandle Audio::loadSound(std::string_view name, double level) {
    Clip c;
    c.name = name;
    c.level = std::clamp(level, 0.0, 1.0);
    c.path = namesOnly_ ? std::string(name) : impl_->assets.resolve(name).string();
    if (impl_->opened) {
        // Loads of the same file get separate handles but share one chunk. The lookup adds a null
        // entry for a new path, which is taken out again when decoding fails.
        Mix_Chunk*& decoded = impl_->decodedSounds[c.path];
        if (!decoded) decoded = Mix_LoadWAV(c.path.c_str());
        if (!decoded) {
            impl_->decodedSounds.erase(c.path);
            throw AssetError("cannot decode sound " + c.path + ": " + Mix_GetError());
        }
        c.chunk = decoded;
        c.durationMs = impl_->chunkMs(c.chunk);
        // Whole milliseconds: the same on every output rate, whatever the platform stores.
        trace_.emit("sound_loaded", [&] { return Json{{"name", c.name}, {"ms", std::lround(c.durationMs)}}; });
    }
    c.alive = true;
    impl_->clips.push_back(std::move(c));
    return static_cast<AudioHandle>(impl_->clips.size() - 1);
}

AudioHandle Audio::loadStream(std::string_view name, double level) {
    Clip c;
    c.name = name;
    c.level = std::clamp(level, 0.0, 1.0);
    c.stream = true;
    c.path = namesOnly_ ? std::string(name) : impl_->assets.resolve(name).string();
    if (impl_->opened) {
        c.music = Mix_LoadMUS(c.path.c_str());
        if (!c.music) throw AssetError("cannot open stream " + c.path + ": " + Mix_GetError());
        const double seconds = Mix_MusicDuration(c.music);
        // A length that cannot be told becomes 0, which play() treats as lasting until stopped.
        c.durationMs = seconds > 0 ? seconds * 1000.0 : 0;
    }
    c.alive = true;
    impl_->clips.push_back(std::move(c));
    return static_cast<AudioHandle>(impl_->clips.size() - 1);
}

// Channels using the clip are stopped before its data is freed. Later loads append, so a released
// handle stays dead and releasing it again does nothing.
void Audio::release(AudioHandle handle) {
    Clip* c = impl_->clip(handle);
    if (!c) return;
    for (int ch = 1; ch <= kChannels; ++ch)
        if (impl_->channels[ch].clip == handle) stop(ch);
    if (c->chunk && c->stream) Mix_FreeChunk(c->chunk);  // a sound's samples stay in decodedSounds
    if (c->music) Mix_FreeMusic(c->music);
    *c = Clip{};
}

int Audio::findFreeChannel() const {
    for (int ch = 1; ch <= kChannels; ++ch)
        if (!impl_->channels[ch].clip) return ch;
    return 0;
}

bool Audio::busy(int channel) const {
    return channel >= 1 && channel <= kChannels && impl_->channels[channel].clip != 0;
}

// The view points into the clip's own name, so copy it if it must outlive a release or another
// load.
std::string_view Audio::playing(int channel) const {
    if (!busy(channel)) return {};
    const AudioHandle h = impl_->channels[channel].clip;
    return impl_->clips[h].name;
}

// Returns the channel used, or 0 when the handle is dead, the channel is out of range or none is
// free. A busy channel is taken over.
int Audio::play(AudioHandle handle, int channel, int loops, std::int64_t fadeInMs) {
    Clip* c = impl_->clip(handle);
    if (!c) return 0;
    if (channel == 0) channel = findFreeChannel();
    if (channel < 1 || channel > kChannels) return 0;
    // Read before stop(), which resets the slot and its volume to 1.
    const double volume = impl_->channels[channel].volume;  // set for this playback, if at all
    if (busy(channel)) stop(channel);

    Channel& slot = impl_->channels[channel];
    slot = Channel{};
    slot.clip = handle;
    slot.volume = volume;
    slot.fadeStart = impl_->now;
    slot.fadeEnd = impl_->now + Time::ofMs(std::max<std::int64_t>(fadeInMs, 0));
    slot.forever = loops < 0 || c->durationMs <= 0;
    // `loops` counts repeats after the first pass: 250 ms with 2 loops ends 750 ms from now.
    slot.end = impl_->now + Time::ofUnits(static_cast<std::int64_t>(
                                std::ceil(c->durationMs * (loops + 1) * Time::kUnitsPerMs)));
    if (impl_->opened) {
        // This slot's viaMusic is still false here, so only other channels can count as holding
        // the music decoder.
        if (c->stream && !impl_->musicInUse()) {
            slot.viaMusic = true;
            Mix_VolumeMusic(0);
            // Mix_PlayMusic takes the number of plays, Mix_PlayChannel the number of repeats,
            // hence the + 1 here only.
            Mix_PlayMusic(c->music, loops < 0 ? -1 : loops + 1);
        } else {
            // Only one stream plays through the music decoder; a second one at the same
            // time (the footsteps beside the music) is decoded whole, once, as a chunk.
            if (c->stream && !c->chunk) {
                c->chunk = Mix_LoadWAV(c->path.c_str());
                if (!c->chunk) std::printf("cannot decode %s: %s\n", c->path.c_str(), Mix_GetError());
            }
            if (c->chunk) {
                // Started at zero so that the audio thread cannot mix a moment at an old volume;
                // the update below sets the real one.
                Mix_Volume(channel - 1, 0);
                Mix_PlayChannel(channel - 1, c->chunk, loops);
            }
        }
    }
    trace_.emit("sound", [&] { return Json{{"name", c->name}, {"channel", channel}, {"loops", loops}, {"fade_ms", fadeInMs}}; });
    update(impl_->now);
    return channel;
}

void Audio::stop(int channel) {
    if (channel < 1 || channel > kChannels) return;
    Channel& slot = impl_->channels[channel];
    if (impl_->opened && slot.clip) {
        if (slot.viaMusic) Mix_HaltMusic();
        else Mix_HaltChannel(channel - 1);
    }
    slot = Channel{};
    trace_.emit("stop", [&] { return Json{{"channel", channel}}; });
}

void Audio::stopAll() {
    if (impl_->opened) {
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
    }
    for (int ch = 1; ch <= kChannels; ++ch) impl_->channels[ch] = Channel{};
    trace_.emit("stop", [&] { return Json{{"channel", "all"}}; });
}

// A volume set on a free channel waits in its slot for the next play() there.
void Audio::setVolume(int channel, double volume) {
    if (channel < 1 || channel > kChannels) return;
    impl_->channels[channel].volume = std::clamp(volume, 0.0, 1.0);
    impl_->channels[channel].appliedMix = -1;
    trace_.emit("volume", [&] { return Json{{"channel", channel}, {"value", volume}}; });
    update(impl_->now);
}

double Audio::volume(int channel) const {
    if (channel < 1 || channel > kChannels) return 0;
    return impl_->channels[channel].volume;
}

void Audio::setMasterVolume(double volume) {
    master_ = std::clamp(volume, 0.0, 1.0);
    for (auto& c : impl_->channels) c.appliedMix = -1;
    trace_.emit("master_volume", [&] { return Json{{"value", volume}}; });
    update(impl_->now);
}

void Audio::update(Time now) {
    impl_->now = now;
    for (int ch = 1; ch <= kChannels; ++ch) {
        Channel& slot = impl_->channels[ch];
        if (!slot.clip) continue;
        // Expiry follows the game clock and runs without a mixer too. The mixer needs no halt,
        // having been given the same finite number of passes.
        if (!slot.forever && now >= slot.end) {
            slot = Channel{};
            continue;
        }
        double fade = 1;
        // Without a fade-in both ends are equal and this is false, so the division never meets a
        // zero span.
        if (now < slot.fadeEnd)
            fade = static_cast<double>((now - slot.fadeStart).units()) /
                   static_cast<double>((slot.fadeEnd - slot.fadeStart).units());
        const double level = impl_->clips[slot.clip].level;
        // Volume 1, level 0.5, master 1 and a fade half done give 0.25 of MIX_MAX_VOLUME (128), so
        // 32.
        const int mix = static_cast<int>(std::lround(slot.volume * level * master_ * fade * MIX_MAX_VOLUME));
        if (mix == slot.appliedMix || !impl_->opened) continue;
        slot.appliedMix = mix;
        if (slot.viaMusic) Mix_VolumeMusic(mix);
        else Mix_Volume(ch - 1, mix);
    }
}

}  // namespace engine
