/*
 * Generates mono notes sample by sample and mixes them into a stereo bus for export. A note comes
 * from render(), which runs an oscillator through a filter and an envelope, or from pluck(), which
 * feeds a noise burst round a delay loop; Mix::add() then places it on the bus. Oscillators,
 * filters and delays carry state from one sample to the next, so each signal needs its own
 * instance and its samples must be processed in order. Bus effects rewrite the bus in place, so
 * their order matters, while normalized() and mastered() leave it unchanged and return a scaled
 * copy.
 */
#include "dsp.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace gemwood::synth {

namespace {

constexpr double kFs = kSampleRate;
constexpr double kMinCutoffHz = 20.0;
constexpr double kMaxCutoffRatio = 0.45;  // of the sample rate: keeps tan() in the filter sane

// PolyBLEP residual: smooths the step of a saw or pulse over one sample either side.
double polyBlep(double t, double dt) {
    // t is the phase in cycles and dt the phase step per sample. The result runs from -1 just
    // after the wrap to 0 one step later, and from 0 up to 1 just before it. With dt at 0 neither
    // branch is taken, so nothing divides by zero.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// A delay line of fixed length, read and written once per sample.
class Delay {
public:
    // At least one frame, so read() has an element and the modulo in write() never divides by
    // zero.
    explicit Delay(std::size_t frames) : buffer_(std::max<std::size_t>(frames, 1), 0.0F) {}
    // The sample written `size` frames ago.
    float read() const { return buffer_[pos_]; }
    // Call read() first in each sample: this overwrites the oldest value and moves on, so a later
    // read would give a delay one frame shorter.
    void write(float x) {
        buffer_[pos_] = x;
        pos_ = (pos_ + 1) % buffer_.size();
    }

private:
    std::vector<float> buffer_;
    std::size_t pos_ = 0;
};

// Feedback comb with a one-pole lowpass in the loop, the body of the room reverb.
class DampedComb {
public:
    DampedComb(std::size_t frames, double feedback, double dampHz)
        : delay_(frames), feedback_(feedback), damp_(dampHz) {}
    // The lowpass sits only in the feedback path, so the first echo is undamped and each further
    // trip loses more treble.
    float process(float x) {
        const float out = delay_.read();
        delay_.write(x + static_cast<float>(feedback_) * damp_.process(out));
        return out;
    }

private:
    Delay delay_;
    double feedback_;
    OnePole damp_;
};

// Schroeder allpass: diffuses the comb echoes into a smooth tail.
class Allpass {
public:
    explicit Allpass(std::size_t frames) : delay_(frames) {}
    // Feeding forward and back with the same gain leaves the level of all frequencies alone and
    // smears only their timing. A single 1 comes out as -0.5 at once, then 0.75 after the delay,
    // then 0.375, halving from there.
    float process(float x) {
        constexpr float kGain = 0.5F;
        const float delayed = delay_.read();
        const float v = x + kGain * delayed;
        delay_.write(v);
        return delayed - kGain * v;
    }

private:
    Delay delay_;
};

// Comb and allpass lengths in frames (mutually prime-ish, as in the classic room designs); the
// right channel's are a little longer so the two sides decorrelate into width.
constexpr std::array<std::size_t, 4> kCombFrames = {1116, 1188, 1277, 1356};
constexpr std::array<std::size_t, 2> kAllpassFrames = {556, 441};
constexpr std::size_t kStereoSpreadFrames = 23;

// One channel of the room reverb.
class Room {
public:
    Room(double roomSize, double dampHz, std::size_t spread) {
        // Gives 0.7 to 0.98, for example 0.84 at roomSize 0.5. It has to stay below 1 or the combs
        // would never die away.
        const double feedback = 0.7 + 0.28 * std::clamp(roomSize, 0.0, 1.0);
        for (const std::size_t frames : kCombFrames) {
            combs_.emplace_back(frames + spread, feedback, dampHz);
        }
        for (const std::size_t frames : kAllpassFrames) {
            allpasses_.emplace_back(frames + spread);
        }
    }
    float process(float x) {
        constexpr float kInputGain = 0.12F;  // four combs summed near unity feedback ring loud
        float sum = 0.0F;
        for (auto& comb : combs_) {
            sum += comb.process(x * kInputGain);
        }
        for (auto& allpass : allpasses_) {
            sum = allpass.process(sum);
        }
        return sum;
    }

private:
    std::vector<DampedComb> combs_;
    std::vector<Allpass> allpasses_;
};

}  // namespace

// Negative times count as 0, since a negative value would not survive the cast to an unsigned
// type. 0.001 s is 44.1 frames and gives 44.
std::size_t framesFor(double seconds) {
    return static_cast<std::size_t>(std::lround(std::max(seconds, 0.0) * kFs));
}

double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

Noise::Noise(std::uint32_t seed) : state_(seed == 0 ? 0x9E3779B9U : seed) {}

// The shifts and their order define the sequence, so changing them changes the sound of existing
// seeds. The division by 2^31 maps the state to 0..2 before centring it on zero.
float Noise::next() {
    state_ ^= state_ << 13U;
    state_ ^= state_ >> 17U;
    state_ ^= state_ << 5U;
    return static_cast<float>(static_cast<double>(state_) / 2147483648.0 - 1.0);
}

// The width is kept off 0 and 1 so that a pulse always has both a high and a low part.
Oscillator::Oscillator(Wave wave, double pulseWidth, std::uint32_t seed)
    : wave_(wave), width_(std::clamp(pulseWidth, 0.05, 0.95)), noise_(seed) {}

float Oscillator::next(double freqHz, double phaseMod) {
    // Stops at half a cycle per sample, the highest frequency the sample rate can carry; this also
    // keeps the two polyBlep() zones from overlapping.
    const double dt = std::clamp(freqHz / kFs, 0.0, 0.5);
    double p = phaseMod == 0.0 ? phase_ : phase_ + phaseMod;
    // Wraps negative offsets too: -0.25 becomes 0.75. The modulation never enters phase_, so it
    // cannot make the carrier drift off pitch.
    p -= std::floor(p);
    double out = 0.0;
    switch (wave_) {
        case Wave::Sine:
            out = std::sin(2.0 * kPi * p);
            break;
        case Wave::Triangle:
            out = 1.0 - 4.0 * std::abs(p - 0.5);
            break;
        case Wave::Square:
        case Wave::Pulse: {
            const double w = wave_ == Wave::Square ? 0.5 : width_;
            out = (p < w ? 1.0 : -1.0) + polyBlep(p, dt);
            // q is the phase measured from the falling edge: it is 0 where p equals w, so the same
            // residual, subtracted, smooths the downward step.
            double q = p + 1.0 - w;
            q -= std::floor(q);
            out -= polyBlep(q, dt);
            // At width 0.25 the raw pulse averages -0.5, so the levels shift from 1 and -1 to 1.5
            // and -0.5.
            out -= 2.0 * w - 1.0;  // remove the DC of an uneven pulse
            break;
        }
        case Wave::Saw:
            // The saw drops at the wrap, so the residual is subtracted; at p = 0 this gives -1 + 1
            // = 0, the middle of the step.
            out = 2.0 * p - 1.0 - polyBlep(p, dt);
            break;
        case Wave::Noise:
            out = noise_.next();
            break;
    }
    phase_ += dt;
    phase_ -= std::floor(phase_);
    return static_cast<float>(out);
}

double envelope(const Adsr& env, double tS, double gateS) {
    // Level while the gate is open. An attack of 0 skips the first branch and so its division; the
    // decay then starts from 1.
    const auto held = [&env](double t) {
        if (t < env.attackS) {
            return 0.5 - 0.5 * std::cos(kPi * t / env.attackS);
        }
        if (env.decayS <= 0.0) {
            return env.sustain;
        }
        return env.sustain + (1.0 - env.sustain) * std::exp(-(t - env.attackS) / env.decayS);
    };
    if (tS < 0.0) {
        return 0.0;
    }
    if (tS < gateS) {
        return held(tS);
    }
    if (env.releaseS <= 0.0 || tS >= gateS + env.releaseS) {
        return 0.0;
    }
    const double r = 1.0 - (tS - gateS) / env.releaseS;
    // Starts from the level reached when the gate closed, even in mid-attack, so there is no jump.
    // Halfway through the release r is 0.5 and a quarter of that level is left.
    return held(gateS) * r * r;  // quadratic: lands on zero with no corner in the slope
}

float Svf::process(float x, double cutoffHz, double q, FilterMode mode) {
    // Limits the cutoff to 20..19845 Hz; tan() grows without bound as the cutoff nears half the
    // sample rate.
    const double fc = std::clamp(cutoffHz, kMinCutoffHz, kMaxCutoffRatio * kFs);
    const double g = std::tan(kPi * fc / kFs);
    const double k = 1.0 / std::max(q, 0.1);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = x - ic2_;
    // v1 is the bandpass and v2 the lowpass output, solved together for this sample so that the
    // feedback loop needs no extra delay. The bandpass gain at the cutoff equals q, not 1.
    const double v1 = a1 * ic1_ + a2 * v3;
    const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
    // Both states advance whatever the mode, so it may change between samples without upsetting
    // the filter.
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    switch (mode) {
        case FilterMode::Lowpass:
            return static_cast<float>(v2);
        case FilterMode::Bandpass:
            return static_cast<float>(v1);
        case FilterMode::Highpass:
            return static_cast<float>(x - k * v1 - v2);
    }
    return x;
}

// Share of the remaining distance covered per sample: about 0.133 at 1000 Hz. For cutoffs above 0
// it lies between 0 and 1, so the output never overshoots.
OnePole::OnePole(double cutoffHz) : a_(1.0 - std::exp(-2.0 * kPi * cutoffHz / kFs)) {}

float OnePole::process(float x) {
    y_ += a_ * (x - y_);
    return static_cast<float>(y_);
}

std::vector<float> render(const Tone& tone) {
    // The extra frame is the closing zero: the loop below stops before it. A gate of 0.2 s and a
    // release of 0.05 s give 11025 + 1 frames.
    const std::size_t n = framesFor(tone.gateS + tone.amp.releaseS) + 1;
    std::vector<float> out(n, 0.0F);
    Oscillator main(tone.wave, tone.pulseWidth, tone.seed);
    // A different seed keeps two noise oscillators from being identical copies.
    Oscillator twin(tone.wave, tone.pulseWidth, tone.seed * 7U + 3U);
    const double twinRatio = std::pow(2.0, tone.detuneCents / 1200.0);
    // Gliding in octaves makes the pitch move evenly to the ear. The ratio must be above 0 when
    // glideS is used.
    const double glideOctaves = std::log2(tone.glideFromRatio);
    // Each oscillator has its own modulator: with one shared between two detuned carriers, the
    // slowly drifting phase between them would turn into a wandering DC offset.
    double modPhase = 0.0;
    double twinModPhase = 0.0;
    Svf svf;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double t = static_cast<double>(i) / kFs;
        double freq = tone.freqHz;
        if (tone.glideS > 0.0 && t < tone.glideS) {
            // From a ratio of 2, halfway through the glide leaves 0.25 octave, or 1.19 times
            // freqHz.
            const double left = 1.0 - t / tone.glideS;
            freq *= std::exp2(glideOctaves * left * left);  // fast at first, landing gently
        }
        if (tone.vibratoCents > 0.0) {
            // Vibrato grows to full depth over the quarter second after its delay.
            const double fadeIn = std::clamp((t - tone.vibratoDelayS) / 0.25, 0.0, 1.0);
            const double cents = tone.vibratoCents * fadeIn * std::sin(2.0 * kPi * tone.vibratoHz * t);
            freq *= std::exp2(cents / 1200.0);
        }
        double depth = 0.0;
        if (tone.fmRatio > 0.0) {
            depth = tone.fmDecayS > 0.0 ? tone.fmIndex * std::exp(-t / tone.fmDecayS) : tone.fmIndex;
        }
        // Advances a modulator and returns its phase offset for the carrier, in cycles.
        const auto modulate = [&](double& phase, double carrierHz) {
            if (depth == 0.0) {
                return 0.0;
            }
            // fmIndex is in radians and the oscillator wants cycles, hence the division by 2 pi:
            // an index of 1 shifts the phase by at most 0.159 cycle.
            const double offset = depth * std::sin(2.0 * kPi * phase) / (2.0 * kPi);
            phase += carrierHz * tone.fmRatio / kFs;
            phase -= std::floor(phase);
            return offset;
        };
        float s = main.next(freq, modulate(modPhase, freq));
        if (tone.detuneCents != 0.0) {
            const double twinHz = freq * twinRatio;
            s = 0.5F * (s + twin.next(twinHz, modulate(twinModPhase, twinHz)));
        }
        if (tone.cutoffHz > 0.0) {
            // cutoffDecayS must not be 0 when the filter is on, even without a sweep: t starts at
            // 0, and 0/0 would put NaN into the filter state for the whole note.
            const double cutoff = tone.cutoffHz + tone.cutoffSweepHz * std::exp(-t / tone.cutoffDecayS);
            s = svf.process(s, cutoff, tone.q, tone.filterMode);
        }
        // The envelope comes after the filter, so it also silences the filter's ringing by the end
        // of the release.
        out[i] = static_cast<float>(s * envelope(tone.amp, t, tone.gateS) * tone.gain);
    }
    return out;
}

std::vector<float> pluck(double freqHz, double durationS, double decayS, double brightness,
                         std::uint32_t seed) {
    const std::size_t n = framesFor(durationS) + 1;
    std::vector<float> out(n, 0.0F);
    // The two-tap average in the loop adds half a sample of delay; take it off the period.
    const double period = kFs / freqHz - 0.5;
    // Gain per trip round the loop, so that decayS * freqHz trips multiply to 0.001, which is -60
    // dB. At 440 Hz and 2 s that is 880 trips at about 0.992 each.
    const double loss = std::pow(0.001, 1.0 / (decayS * freqHz));
    Noise noise(seed);
    // Squaring gives finer control at the dark end: brightness 0.5 sets 2200 Hz, 1 sets 8200 Hz.
    OnePole soften(200.0 + 8000.0 * std::clamp(brightness, 0.0, 1.0) * std::clamp(brightness, 0.0, 1.0));
    // Reads between samples by linear interpolation, as the period is rarely a whole number of
    // frames; rounding it would put high notes out of tune. It also needs the next sample, which
    // is already written as long as the period exceeds one frame.
    const auto at = [&out](double index) {
        if (index < 0.0) {
            return 0.0;
        }
        const auto i = static_cast<std::size_t>(index);
        const double frac = index - static_cast<double>(i);
        return out[i] * (1.0 - frac) + out[i + 1] * frac;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i);
        double excite = 0.0;
        if (t < period) {
            excite = soften.process(noise.next());
        }
        double fed = 0.0;
        // Waits until the older of the two taps has a valid index. Their average is the lowpass
        // that makes the string duller as it rings.
        if (t >= period + 1.0) {
            fed = loss * 0.5 * (at(t - period) + at(t - period - 1.0));
        }
        out[i] = static_cast<float>(excite + fed);
    }
    // Soft onset and a short fade that ends exactly on zero.
    const std::size_t fadeIn = std::min(n, framesFor(0.001));
    const std::size_t fadeOut = std::min(n, framesFor(0.03));
    for (std::size_t i = 0; i < fadeIn; ++i) {
        out[i] *= static_cast<float>(static_cast<double>(i) / static_cast<double>(fadeIn));
    }
    // Counts back from the end, so i = 0 zeroes the last sample.
    for (std::size_t i = 0; i < fadeOut; ++i) {
        const double r = static_cast<double>(i) / static_cast<double>(fadeOut);
        out[n - 1 - i] *= static_cast<float>(r * r);
    }
    return out;
}

void filter(std::vector<float>& sound, FilterMode mode, double cutoffHz, double q) {
    Svf svf;
    for (float& s : sound) {
        s = svf.process(s, cutoffHz, q, mode);
    }
}

void mixInto(std::vector<float>& sound, const std::vector<float>& other, double gain,
             std::size_t at) {
    // sound and other must be different vectors when at is above 0: growing one would also
    // lengthen the loop below.
    if (sound.size() < at + other.size()) {
        sound.resize(at + other.size(), 0.0F);
    }
    for (std::size_t i = 0; i < other.size(); ++i) {
        sound[at + i] += static_cast<float>(other[i] * gain);
    }
}

Mix::Mix(std::size_t frames, bool looping)
    : looping_(looping), left_(frames, 0.0F), right_(frames, 0.0F) {}

void Mix::add(const std::vector<float>& sound, std::size_t at, double gain, double pan) {
    const std::size_t n = frames();
    // An empty bus would make the modulo below divide by zero.
    if (n == 0) {
        return;
    }
    // Turns pan into an angle from 0 to a quarter turn. The factor sqrt(2) makes the centre
    // exactly gain on both sides; hard left gives 1.41 times gain on the left and nothing on the
    // right.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    const auto gl = static_cast<float>(gain * std::cos(angle) * std::sqrt(2.0));
    const auto gr = static_cast<float>(gain * std::sin(angle) * std::sqrt(2.0));
    for (std::size_t i = 0; i < sound.size(); ++i) {
        std::size_t j = at + i;
        if (j >= n) {
            if (!looping_) {
                break;
            }
            // On a loop of 1000 frames, frame 1150 lands on 150; a sound longer than the loop
            // stacks on itself.
            j %= n;
        }
        left_[j] += sound[i] * gl;
        right_[j] += sound[i] * gr;
    }
}

void Mix::add(const Mix& other, double gain) {
    // The shorter bus sets the length; nothing wraps here, even on a looping bus.
    const std::size_t n = std::min(frames(), other.frames());
    for (std::size_t i = 0; i < n; ++i) {
        left_[i] += static_cast<float>(other.left_[i] * gain);
        right_[i] += static_cast<float>(other.right_[i] * gain);
    }
}

template <class Process>
void Mix::applyEffect(Process&& process, double dryGain, double wetGain) {
    constexpr double kWarmUpS = 12.0;  // long enough for any tail here to die away
    const std::size_t n = frames();
    std::size_t passes = 1;
    // Warm-up passes come on top of the one that is kept: a 10 s loop needs 2, so 3 in all. Each
    // gets the same dry input while process keeps its state, and only the last is written.
    if (looping_ && n > 0) {
        passes += static_cast<std::size_t>(std::ceil(kWarmUpS * kFs / static_cast<double>(n)));
    }
    const std::vector<float> dryLeft = left_;
    const std::vector<float> dryRight = right_;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        const bool last = pass + 1 == passes;
        for (std::size_t i = 0; i < n; ++i) {
            const auto [wl, wr] = process(dryLeft[i], dryRight[i]);
            if (last) {
                left_[i] = static_cast<float>(dryLeft[i] * dryGain + wl * wetGain);
                right_[i] = static_cast<float>(dryRight[i] * dryGain + wr * wetGain);
            }
        }
    }
}

void Mix::echo(double delayS, double feedback, double dampHz, double dryGain, double wetGain) {
    Delay toLeft(framesFor(delayS));
    Delay toRight(framesFor(delayS));
    OnePole dampLeft(dampHz);
    OnePole dampRight(dampHz);
    const auto fb = static_cast<float>(feedback);
    applyEffect(
        [&](float l, float r) {
            // Both sides are read before either is written, so the cross-feed uses the same frame
            // for each. With feedback 0.5 and no damping, a click of 1 repeats at 1 on the left,
            // 0.5 on the right, then 0.25 on the left.
            const float outLeft = toLeft.read();
            const float outRight = toRight.read();
            // Each side's echo feeds the other, so repeats bounce across the stereo field.
            toLeft.write(dampLeft.process(0.5F * (l + r) + fb * outRight));
            toRight.write(dampRight.process(fb * outLeft));
            return std::pair{outLeft, outRight};
        },
        dryGain, wetGain);
}

void Mix::reverb(double roomSize, double dampHz, double dryGain, double wetGain) {
    Room roomLeft(roomSize, dampHz, 0);
    // The spread makes each right-hand delay 23 frames longer, about half a millisecond, so one
    // mono input yields two different tails.
    Room roomRight(roomSize, dampHz, kStereoSpreadFrames);
    applyEffect(
        [&](float l, float r) {
            const float in = 0.5F * (l + r);
            return std::pair{roomLeft.process(in), roomRight.process(in)};
        },
        dryGain, wetGain);
}

void Mix::highpass(double cutoffHz) {
    OnePole lowLeft(cutoffHz);
    OnePole lowRight(cutoffHz);
    // Subtracting the lowpassed signal leaves the highs. Gains of 0 and 1 replace the bus instead
    // of blending with it.
    applyEffect(
        [&](float l, float r) {
            return std::pair{l - lowLeft.process(l), r - lowRight.process(r)};
        },
        0.0, 1.0);
}

void Mix::fadeEdges(double fadeInS, double fadeOutS) {
    const std::size_t n = frames();
    // A fade of 0 s leaves its edge untouched; on a short bus the two fades may overlap and then
    // multiply.
    const std::size_t fadeIn = std::min(n, framesFor(fadeInS));
    const std::size_t fadeOut = std::min(n, framesFor(fadeOutS));
    for (std::size_t i = 0; i < fadeIn; ++i) {
        const auto g = static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) /
                                                               static_cast<double>(fadeIn)));
        left_[i] *= g;
        right_[i] *= g;
    }
    for (std::size_t i = 0; i < fadeOut; ++i) {
        const auto g = static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) /
                                                               static_cast<double>(fadeOut)));
        left_[n - 1 - i] *= g;
        right_[n - 1 - i] *= g;
    }
}

std::vector<float> Mix::normalized(double peakFs) const {
    double peak = 0.0;
    for (std::size_t i = 0; i < frames(); ++i) {
        peak = std::max({peak, static_cast<double>(std::abs(left_[i])),
                         static_cast<double>(std::abs(right_[i]))});
    }
    // One gain for both channels keeps the stereo balance: a peak of 2 and a target of 0.9 give
    // 0.45. A silent bus gets gain 0 and stays silent.
    const double gain = peak > 0.0 ? peakFs / peak : 0.0;
    std::vector<float> out(2 * frames(), 0.0F);
    for (std::size_t i = 0; i < frames(); ++i) {
        out[2 * i] = static_cast<float>(left_[i] * gain);
        out[2 * i + 1] = static_cast<float>(right_[i] * gain);
    }
    return out;
}

std::vector<float> Mix::mastered(double rmsFs, double ceilingFs) const {
    // Below the knee the signal passes untouched; above it, a tanh curve approaches the
    // ceiling without ever reaching it, so loud drum hits round off instead of clipping.
    constexpr double kKneeFraction = 0.6;
    // With a ceiling of 0.9 the knee is 0.54 and the room 0.36, so an input of 0.9 comes out near
    // 0.81. The curve leaves the knee with slope 1, so there is no corner.
    const double knee = kKneeFraction * ceilingFs;
    const double room = ceilingFs - knee;
    const auto limit = [&](double x) {
        const double a = std::abs(x);
        if (a <= knee) {
            return x;
        }
        const double bent = knee + room * std::tanh((a - knee) / room);
        return x < 0.0 ? -bent : bent;
    };
    double sum = 0.0;
    for (std::size_t i = 0; i < frames(); ++i) {
        sum += static_cast<double>(left_[i]) * left_[i] + static_cast<double>(right_[i]) * right_[i];
    }
    // Averages over the samples of both channels; the minimum of 1 covers an empty bus.
    const double rms = std::sqrt(sum / static_cast<double>(std::max<std::size_t>(2 * frames(), 1)));
    // The level is set before limiting, so bent peaks can leave the result slightly below rmsFs.
    const double gain = rms > 0.0 ? rmsFs / rms : 0.0;
    std::vector<float> out(2 * frames(), 0.0F);
    for (std::size_t i = 0; i < frames(); ++i) {
        out[2 * i] = static_cast<float>(limit(left_[i] * gain));
        out[2 * i + 1] = static_cast<float>(limit(right_[i] * gain));
    }
    return out;
}

}  // namespace gemwood::synth
