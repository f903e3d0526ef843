// Synthesiser core: oscillators, noise, envelopes, filters, one-note rendering and a stereo bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gemwood::synth {

inline constexpr int kSampleRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

// The whole number of frames nearest to `seconds` at kSampleRate.
std::size_t framesFor(double seconds);

// Frequency in Hz of a MIDI note number (69 is A4, 440 Hz); fractional numbers bend the pitch.
double midiToHz(double midi);

// Deterministic white noise: the same seed always gives the same sequence.
class Noise {
public:
    // A seed of zero is replaced by a fixed non-zero one (xorshift never leaves zero).
    explicit Noise(std::uint32_t seed);
    // The next sample, uniform in [-1, 1).
    float next();

private:
    std::uint32_t state_;
};

enum class Wave { Sine, Triangle, Square, Pulse, Saw, Noise };

// Phase-accumulating oscillator. Square, pulse and saw are band-limited with PolyBLEP so that
// high notes do not fold back into harsh whistles.
class Oscillator {
public:
    // pulseWidth (0..1) applies to Wave::Pulse; seed applies to Wave::Noise.
    Oscillator(Wave wave, double pulseWidth, std::uint32_t seed);
    // The next sample at freqHz, in [-1, 1]; phaseMod (in cycles) shifts the phase, for FM tones.
    float next(double freqHz, double phaseMod = 0.0);

private:
    Wave wave_;
    double width_;
    double phase_ = 0.0;
    Noise noise_;
};

// Attack-decay-sustain-release envelope, evaluated as a pure function of time.
struct Adsr {
    double attackS = 0.005;   // raised-cosine rise from 0 to 1
    double decayS = 0.1;      // time constant of the fall from 1 towards the sustain level
    double sustain = 1.0;
    double releaseS = 0.05;   // after the gate closes, the level reaches exactly zero in this time
};

// Envelope level at time tS for a note whose gate stays open for gateS seconds.
double envelope(const Adsr& env, double tS, double gateS);

enum class FilterMode { Lowpass, Bandpass, Highpass };

// State-variable filter in trapezoidal form: stays stable while the cutoff sweeps quickly.
class Svf {
public:
    // Filters one sample. q near 0.7 is flat; higher values ring at the cutoff.
    float process(float x, double cutoffHz, double q, FilterMode mode);

private:
    double ic1_ = 0.0;
    double ic2_ = 0.0;
};

// One-pole lowpass, for gentle damping where a full filter is not needed.
class OnePole {
public:
    explicit OnePole(double cutoffHz);
    // Filters one sample.
    float process(float x);

private:
    double a_;
    double y_ = 0.0;
};

// One synthesised note: an oscillator (with an optional FM modulator or a detuned twin), a pitch
// glide, vibrato, an amplitude envelope and a filter whose cutoff can sweep down from a peak.
struct Tone {
    Wave wave = Wave::Sine;
    double pulseWidth = 0.5;
    double freqHz = 440.0;
    double glideFromRatio = 1.0;  // the pitch starts at freqHz times this ...
    double glideS = 0.0;          // ... and settles on freqHz after this long
    double vibratoHz = 0.0;
    double vibratoCents = 0.0;
    double vibratoDelayS = 0.0;   // vibrato fades in after this, as a player would add it
    double fmRatio = 0.0;         // sine modulator at freqHz times this; 0 turns FM off
    double fmIndex = 0.0;         // modulation depth in radians at the start of the note
    double fmDecayS = 0.0;        // time constant of the depth's fall; 0 keeps it steady
    double detuneCents = 0.0;     // non-zero adds a second oscillator this far sharp
    double gateS = 0.2;           // how long the note is held before its release
    Adsr amp;
    FilterMode filterMode = FilterMode::Lowpass;
    double cutoffHz = 0.0;        // 0 leaves the tone unfiltered
    double cutoffSweepHz = 0.0;   // added to the cutoff at the start, falling away ...
    double cutoffDecayS = 0.1;    // ... with this time constant
    double q = 0.7;
    double gain = 1.0;
    std::uint32_t seed = 1;
};

// Renders a tone including its release; the last sample is exactly zero.
std::vector<float> render(const Tone& tone);

// A Karplus-Strong plucked string of durationS seconds. brightness (0..1) sets how much edge the
// pluck keeps; decayS is the time to fall by 60 dB. Fades in over a millisecond and ends at zero.
std::vector<float> pluck(double freqHz, double durationS, double decayS, double brightness,
                         std::uint32_t seed);

// Filters a whole sound in place with one state-variable filter.
void filter(std::vector<float>& sound, FilterMode mode, double cutoffHz, double q);

// Adds `other` scaled by gain into `sound` starting at frame `at`, growing `sound` if needed.
void mixInto(std::vector<float>& sound, const std::vector<float>& other, double gain,
             std::size_t at = 0);

// A stereo mixing bus. A looping bus wraps anything that runs past its end round to its start,
// and its echo and reverb run in a steady state, so the rendered loop joins without a seam.
class Mix {
public:
    Mix(std::size_t frames, bool looping);

    // Number of frames on the bus.
    std::size_t frames() const { return left_.size(); }

    // Adds a mono sound at frame `at`, with gain and pan (-1 left, 0 centre, +1 right), using a
    // constant-power pan law.
    void add(const std::vector<float>& sound, std::size_t at, double gain, double pan);

    // Adds another bus of the same length, scaled by gain.
    void add(const Mix& other, double gain);

    // Ping-pong echo: repeats delayS apart, each quieter by feedback and darker through dampHz.
    // The bus becomes dry * dryGain + echoes * wetGain.
    void echo(double delayS, double feedback, double dampHz, double dryGain, double wetGain);

    // Small stereo room (parallel damped combs into allpasses). roomSize 0..1 sets the tail
    // length. The bus becomes dry * dryGain + reverb * wetGain.
    void reverb(double roomSize, double dampHz, double dryGain, double wetGain);

    // Removes rumble and DC offset below cutoffHz (a gentle one-pole highpass).
    void highpass(double cutoffHz);

    // Fades in over fadeInS and out to exactly zero over the last fadeOutS, for one-shot sounds.
    void fadeEdges(double fadeInS, double fadeOutS);

    // Scales the bus so that its peak is peakFs of full scale. Returns interleaved stereo.
    std::vector<float> normalized(double peakFs) const;

    // Scales the bus to an RMS level of rmsFs, then bends the peaks that would pass
    // ceilingFs smoothly under it (a soft limiter), so that pieces of different density sound
    // equally loud. Returns interleaved stereo.
    std::vector<float> mastered(double rmsFs, double ceilingFs) const;

private:
    // Runs a stereo effect over the bus; on a looping bus it goes round several times first so
    // that the tail of the end is already ringing at the start. `process` maps a dry frame to a
    // wet one.
    template <class Process>
    void applyEffect(Process&& process, double dryGain, double wetGain);

    bool looping_;
    std::vector<float> left_;
    std::vector<float> right_;
};

}  // namespace gemwood::synth
