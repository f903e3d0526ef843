/*
 * Renders single notes and drum hits, either by filling in a Tone and handing it to render or by
 * filtering a plucked string. play sets the fields that pitched notes share, and each case of its
 * switch overrides what gives that instrument its character. Whatever has no case there goes on to
 * playDrum, which builds drums from noise bursts and falling sines. Level and pan stay out of the
 * sound itself: drumFor hands them over with the instrument, and the caller applies them when
 * mixing. Nothing here keeps state between calls, so variation between repeats comes from the seed
 * and velocity passed in.
 */
#include "instruments.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "dsp.hpp"

namespace gemwood::synth {

namespace {

// Gains are relative to the drum part's own gain: a snare in a part at 0.5 is mixed at 0.5 * 0.6 =
// 0.3. Letters must stay unique, because drumFor stops at the first match.
constexpr auto kKit = std::to_array<DrumVoice>({
    {'k', Instrument::Kick, 1.0, 0.0},
    {'b', Instrument::SoftKick, 0.8, 0.0},
    {'s', Instrument::Snare, 0.6, 0.05},
    {'p', Instrument::Snap, 0.45, 0.1},
    {'h', Instrument::HatClosed, 0.22, 0.3},
    {'o', Instrument::HatOpen, 0.2, 0.3},
    {'x', Instrument::Crash, 0.25, -0.3},
    {'c', Instrument::Shaker, 0.16, 0.35},
    {'r', Instrument::Rim, 0.3, -0.15},
    {'t', Instrument::Tick, 0.22, 0.45},
    {'w', Instrument::Tock, 0.22, -0.45},
});

// A short burst of filtered noise: the body of snares, hats and shakers.
std::vector<float> noiseHit(FilterMode mode, double cutoffHz, double q, double attackS,
                            double decayS, double lengthS, std::uint32_t seed) {
    Tone t;
    t.wave = Wave::Noise;
    t.filterMode = mode;
    t.cutoffHz = cutoffHz;
    t.q = q;
    t.gateS = lengthS;
    // Zero sustain lets the burst die away by its decay alone. The release is capped at the hit's
    // length, so a closed hat of 0.04 s gets a 0.04 s release, while a 1.4 s crash gets 0.05 s.
    t.amp = {attackS, decayS, 0.0, std::min(0.05, lengthS)};
    t.seed = seed;
    return render(t);
}

// A sine with a quick downward pitch drop: kicks, toms and wood.
std::vector<float> sineDrop(double hz, double fromRatio, double glideS, double decayS,
                            double lengthS) {
    Tone t;
    // The pitch lands on hz after starting at hz * fromRatio: the kick falls from 50 * 3.2 = 160
    // Hz to 50 Hz within 0.07 s. No seed is taken, so equal arguments describe the same hit each
    // time.
    t.freqHz = hz;
    t.glideFromRatio = fromRatio;
    t.glideS = glideS;
    t.gateS = lengthS;
    t.amp = {0.0015, decayS, 0.0, 0.03};
    return render(t);
}

// Returns the hit at full level; play scales it by velocity afterwards.
std::vector<float> playDrum(Instrument instrument, std::uint32_t seed) {
    switch (instrument) {
        case Instrument::Kick: {
            auto body = sineDrop(50.0, 3.2, 0.07, 0.16, 0.3);
            // A few milliseconds of noise at quarter level add the beater's click, which the low
            // sine lacks.
            mixInto(body, noiseHit(FilterMode::Bandpass, 3000.0, 0.8, 0.0005, 0.004, 0.01, seed), 0.25);
            return body;
        }
        case Instrument::SoftKick:
            return sineDrop(55.0, 2.2, 0.05, 0.12, 0.22);
        case Instrument::Snare: {
            auto body = noiseHit(FilterMode::Bandpass, 2200.0, 0.6, 0.001, 0.09, 0.18, seed);
            // The short 190 Hz drop gives the noise a pitched drum head; Snap uses the same
            // layering, higher and shorter.
            mixInto(body, sineDrop(190.0, 1.4, 0.02, 0.05, 0.1), 0.5);
            return body;
        }
        case Instrument::Snap: {
            auto body = noiseHit(FilterMode::Bandpass, 2600.0, 1.2, 0.001, 0.05, 0.1, seed);
            mixInto(body, sineDrop(320.0, 1.3, 0.01, 0.03, 0.06), 0.4);
            return body;
        }
        case Instrument::HatClosed:
            return noiseHit(FilterMode::Highpass, 7500.0, 0.7, 0.0008, 0.025, 0.04, seed);
        case Instrument::HatOpen:
            return noiseHit(FilterMode::Highpass, 6500.0, 0.7, 0.001, 0.12, 0.25, seed);
        case Instrument::Crash:
            return noiseHit(FilterMode::Highpass, 5000.0, 0.6, 0.002, 0.6, 1.4, seed);
        case Instrument::Shaker:
            return noiseHit(FilterMode::Bandpass, 6500.0, 1.0, 0.012, 0.035, 0.07, seed);
        case Instrument::Rim: {
            auto body = sineDrop(1050.0, 1.15, 0.008, 0.03, 0.06);
            mixInto(body, noiseHit(FilterMode::Bandpass, 2500.0, 4.0, 0.0005, 0.008, 0.02, seed), 0.4);
            return body;
        }
        case Instrument::Tick:
            return sineDrop(1480.0, 1.1, 0.005, 0.025, 0.05);
        case Instrument::Tock:
            return sineDrop(990.0, 1.1, 0.005, 0.03, 0.06);
        default:
            // An instrument with no case in either switch ends up here as an empty sound rather
            // than an error, so a new enum value needs a case in play or in this function.
            return {};
    }
}

}  // namespace

std::vector<float> play(Instrument instrument, double midi, double gateS, double velocity,
                        std::uint32_t seed) {
    const double hz = midiToHz(midi);
    Tone t;
    t.freqHz = hz;
    t.gateS = gateS;
    // Velocity travels in the Tone, so cases that return render(t) need no scaling of their own.
    // Harp, PizzBass and the drums start from sounds made without it and multiply their samples at
    // the end.
    t.gain = velocity;
    t.seed = seed;
    switch (instrument) {
        case Instrument::Flute: {
            t.wave = Wave::Triangle;
            t.cutoffHz = 2200.0;
            t.glideFromRatio = 0.985;  // the breath settles onto the pitch
            t.glideS = 0.05;
            t.vibratoHz = 5.0;
            t.vibratoCents = 14.0;
            t.vibratoDelayS = 0.25;
            t.amp = {0.04, 0.4, 0.75, 0.18};
            auto sound = render(t);
            // Copying the tone after its settings are made gives the breath the same velocity,
            // seed and gate as the note.
            Tone breath = t;
            breath.wave = Wave::Noise;
            breath.filterMode = FilterMode::Bandpass;
            // The noise band sits an octave above the note and so follows the melody: for A4 at
            // 440 Hz it is centred on 880 Hz.
            breath.cutoffHz = 2.0 * hz;
            breath.q = 2.5;
            breath.amp = {0.02, 0.08, 0.25, 0.1};
            mixInto(sound, render(breath), 0.25);
            return sound;
        }
        case Instrument::EPiano:
            t.fmRatio = 1.0;
            t.fmIndex = 1.6;
            t.fmDecayS = 0.5;  // bright strike mellowing to a round tone
            t.detuneCents = 5.0;
            t.amp = {0.004, 1.2, 0.25, 0.35};
            return render(t);
        case Instrument::WarmPad:
            t.wave = Wave::Saw;
            t.detuneCents = 9.0;
            t.cutoffHz = 900.0;
            // The slow attack and long release let successive chords melt into each other instead
            // of restarting audibly.
            t.amp = {0.35, 1.0, 0.8, 0.7};
            return render(t);
        case Instrument::SoftBass:
            t.wave = Wave::Triangle;
            t.cutoffHz = 450.0;
            t.cutoffSweepHz = 700.0;
            t.cutoffDecayS = 0.08;
            t.amp = {0.01, 0.5, 0.55, 0.12};
            return render(t);
        case Instrument::Harp: {
            // The pluck is given no gate, so the string rings for its own time however short the
            // written note is.
            auto sound = pluck(hz, 1.6, 1.4, 0.55, seed);
            filter(sound, FilterMode::Highpass, 40.0, 0.7);
            for (float& s : sound) {
                s *= static_cast<float>(velocity);
            }
            return sound;
        }
        case Instrument::PizzBass: {
            auto sound = pluck(hz, 0.45, 0.35, 0.45, seed);
            filter(sound, FilterMode::Lowpass, 1400.0, 0.8);
            filter(sound, FilterMode::Highpass, 35.0, 0.7);
            mixInto(sound, [&] {
                Tone body = t;  // a sine underneath gives the pluck weight on small speakers
                body.wave = Wave::Triangle;
                body.gateS = 0.05;
                body.amp = {0.003, 0.12, 0.0, 0.15};
                return render(body);
            }(), 0.5);
            for (float& s : sound) {
                s *= static_cast<float>(velocity);
            }
            return sound;
        }
        case Instrument::Celesta:
            t.fmRatio = 4.0;
            t.fmIndex = 1.4;
            t.fmDecayS = 0.06;
            // A bell should ring out even when struck briefly, so short gates are raised: the
            // effects ask for 0.3 s and get 0.5 s. With zero sustain, a longer gate does not hold
            // the level up.
            t.gateS = std::max(gateS, 0.5);
            t.amp = {0.002, 0.35, 0.0, 0.15};
            return render(t);
        case Instrument::Theremin:
            // A ratio of 0.93 starts a little over a semitone flat, about 409 Hz for a 440 Hz
            // note.
            t.glideFromRatio = 0.93;  // swoop up onto every note
            t.glideS = 0.14;
            t.vibratoHz = 6.0;
            t.vibratoCents = 30.0;
            t.vibratoDelayS = 0.05;
            t.fmRatio = 2.0;
            t.fmIndex = 0.35;
            t.amp = {0.07, 0.5, 0.85, 0.3};
            return render(t);
        case Instrument::GhostPad:
            t.wave = Wave::Saw;
            t.detuneCents = 14.0;
            t.cutoffHz = 1100.0;
            t.q = 1.2;
            t.vibratoHz = 4.5;
            t.vibratoCents = 8.0;
            t.amp = {0.45, 1.0, 0.85, 0.8};
            return render(t);
        case Instrument::PulseLead:
            t.wave = Wave::Pulse;
            t.pulseWidth = 0.25;
            t.detuneCents = 6.0;
            t.cutoffHz = 2800.0;
            t.cutoffSweepHz = 2500.0;
            t.cutoffDecayS = 0.08;
            t.vibratoHz = 5.5;
            t.vibratoCents = 12.0;
            t.vibratoDelayS = 0.18;
            t.amp = {0.006, 0.25, 0.7, 0.08};
            return render(t);
        case Instrument::BounceBass:
            t.wave = Wave::Square;
            t.cutoffHz = 500.0;
            t.cutoffSweepHz = 1800.0;
            t.cutoffDecayS = 0.05;
            t.q = 1.3;
            t.amp = {0.003, 0.15, 0.45, 0.05};
            return render(t);
        case Instrument::Stab:
            t.wave = Wave::Saw;
            t.detuneCents = 10.0;
            t.cutoffHz = 1300.0;
            t.cutoffSweepHz = 2400.0;
            t.cutoffDecayS = 0.05;
            t.amp = {0.003, 0.1, 0.2, 0.06};
            return render(t);
        default: {
            // Neither midi nor gateS is passed on, which is why the sequencer can give zero for
            // both when it plays drums.
            auto sound = playDrum(instrument, seed);
            for (float& s : sound) {
                s *= static_cast<float>(velocity);
            }
            return sound;
        }
    }
}

// The pointer leads into the constant kit table, so it stays valid for the whole run and must not
// be freed. Callers have to check for null; the song renderer turns it into an exception naming
// the letter.
const DrumVoice* drumFor(char letter) {
    const auto it = std::find_if(kKit.begin(), kKit.end(),
                                 [letter](const DrumVoice& v) { return v.letter == letter; });
    return it == kKit.end() ? nullptr : &*it;
}

}  // namespace gemwood::synth
