// The one-shot sound effects. Each is a short score of tones on a bus that fades in over a few
// milliseconds and ends on exact silence, so nothing clicks at any volume.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "assets.hpp"
#include "dsp.hpp"
#include "instruments.hpp"
#include "pattern.hpp"

namespace gemwood::synth {

namespace {

constexpr double kFadeInS = 0.003;

// A note of an effect's score: when, what and how loud.
struct Cue {
    double atS;
    double midi;
    double gain;
    double pan;
};

// A bright bell: FM at an inharmonic ratio, so it rings like glass; `edge` is the FM depth
// of the strike (about 1 soft, 2 bright).
std::vector<float> bell(double midi, double decayS, double edge, std::uint32_t seed) {
    Tone t;
    t.freqHz = midiToHz(midi);
    t.fmRatio = 3.5;
    t.fmIndex = edge;
    t.fmDecayS = 0.04;
    t.gateS = 3.0 * decayS;
    t.amp = {0.0015, decayS, 0.0, 0.05};
    t.seed = seed;
    auto sound = render(t);
    Tone overtone = t;  // a glassy partial above, dying away first
    overtone.freqHz *= 2.76;
    overtone.fmRatio = 0.0;
    overtone.amp.decayS = decayS * 0.4;
    mixInto(sound, render(overtone), 0.25);
    return sound;
}

std::vector<float> finish(Mix& mix, double fadeOutS, double peakFs) {
    mix.fadeEdges(kFadeInS, fadeOutS);
    return mix.normalized(peakFs);
}

// A rising arpeggio of little bells with a twinkle of high sparks on top.
std::vector<float> pickup() {
    Mix mix(framesFor(0.55), false);
    constexpr std::array<Cue, 6> kNotes = {{
        {0.00, 81, 0.7, -0.5}, {0.04, 85, 0.7, -0.3}, {0.08, 88, 0.75, -0.1},
        {0.12, 93, 0.8, 0.1},  {0.16, 97, 0.8, 0.3},  {0.20, 100, 0.85, 0.5},
    }};
    std::uint32_t seed = 1;
    for (const Cue& c : kNotes) {
        mix.add(bell(c.midi, 0.09, 1.4, ++seed), framesFor(c.atS), c.gain, c.pan);
    }
    Noise scatter(77);
    for (int i = 0; i < 9; ++i) {
        Tone spark;
        spark.freqHz = 5200.0 + 2600.0 * (0.5 + 0.5 * scatter.next());
        spark.gateS = 0.01;
        spark.amp = {0.002, 0.015, 0.0, 0.02};
        const double at = 0.1 + 0.03 * i;
        mix.add(render(spark), framesFor(at), 0.18, scatter.next());
    }
    mix.echo(0.07, 0.3, 6000.0, 1.0, 0.35);
    return finish(mix, 0.08, 0.7);
}

// Two quick bell notes, a fourth apart.
std::vector<float> gem() {
    Mix mix(framesFor(0.32), false);
    mix.add(bell(88, 0.07, 2.2, 3), 0, 0.75, -0.1);            // E6
    mix.add(bell(93, 0.09, 2.2, 4), framesFor(0.06), 1.0, 0.1);  // A6
    return finish(mix, 0.06, 0.65);
}

// A soft wooden knock: a falling pop, a hollow body and the faintest tick of contact.
std::vector<float> tapsound() {
    Mix mix(framesFor(0.08), false);
    Tone pop;
    pop.freqHz = 620.0;
    pop.glideFromRatio = 1.6;
    pop.glideS = 0.01;
    pop.gateS = 0.06;
    pop.amp = {0.001, 0.015, 0.0, 0.015};
    mix.add(render(pop), 0, 0.8, 0.0);
    Tone body = pop;
    body.freqHz = 240.0;
    body.glideFromRatio = 1.2;
    body.amp.decayS = 0.02;
    mix.add(render(body), 0, 0.5, 0.0);
    Tone contact;
    contact.wave = Wave::Noise;
    contact.filterMode = FilterMode::Bandpass;
    contact.cutoffHz = 2400.0;
    contact.q = 4.0;
    contact.gateS = 0.01;
    contact.amp = {0.0005, 0.004, 0.0, 0.005};
    contact.seed = 5;
    mix.add(render(contact), 0, 0.35, 0.0);
    return finish(mix, 0.02, 0.5);
}

// A cartoon "oof": a buzzy voice sliding down and wobbling through "oo" vowel formants.
std::vector<float> hurtsound() {
    Mix mix(framesFor(0.42), false);
    Tone voice;
    voice.wave = Wave::Saw;
    voice.freqHz = 175.0;
    voice.glideFromRatio = 1.9;
    voice.glideS = 0.33;
    voice.vibratoHz = 11.0;
    voice.vibratoCents = 70.0;
    voice.gateS = 0.28;
    voice.amp = {0.012, 0.25, 0.55, 0.1};
    auto raw = render(voice);
    for (std::size_t i = 0; i < raw.size(); ++i) {  // the wobble is in the loudness too
        const double t = static_cast<double>(i) / kSampleRate;
        raw[i] *= static_cast<float>(0.75 + 0.25 * std::cos(2.0 * kPi * voice.vibratoHz * t));
    }
    // Formants of an "oo" that opens towards "o": two resonances summed.
    auto low = raw;
    filter(low, FilterMode::Bandpass, 380.0, 3.0);
    auto high = raw;
    filter(high, FilterMode::Bandpass, 850.0, 4.0);
    mixInto(low, high, 0.6);
    mixInto(low, raw, 0.08);  // a little buzz keeps it cartoony
    filter(low, FilterMode::Lowpass, 2500.0, 0.7);
    mix.add(low, 0, 1.0, 0.0);
    Tone thud;  // the bump that caused it
    thud.freqHz = 110.0;
    thud.glideFromRatio = 1.6;
    thud.glideS = 0.04;
    thud.gateS = 0.05;
    thud.amp = {0.002, 0.04, 0.0, 0.04};
    mix.add(render(thud), 0, 0.5, 0.0);
    return finish(mix, 0.06, 0.75);
}

// A thump, a burst of debris noise darkening as it falls, and a low rolling boom.
std::vector<float> bomb() {
    Mix mix(framesFor(0.72), false);
    Tone thump;
    thump.freqHz = 42.0;
    thump.glideFromRatio = 4.0;
    thump.glideS = 0.14;
    thump.gateS = 0.45;
    thump.amp = {0.002, 0.22, 0.0, 0.2};
    mix.add(render(thump), 0, 1.0, 0.0);
    for (int side = 0; side < 2; ++side) {  // two noise seeds make the burst wide
        Tone burst;
        burst.wave = Wave::Noise;
        burst.cutoffHz = 350.0;
        burst.cutoffSweepHz = 6500.0;
        burst.cutoffDecayS = 0.07;
        burst.gateS = 0.45;
        burst.amp = {0.002, 0.14, 0.0, 0.22};
        burst.seed = 40U + static_cast<std::uint32_t>(side);
        mix.add(render(burst), 0, 0.55, side == 0 ? -0.6 : 0.6);
        Tone rumble = burst;
        rumble.cutoffHz = 140.0;
        rumble.cutoffSweepHz = 200.0;
        rumble.cutoffDecayS = 0.2;
        rumble.q = 1.0;
        rumble.amp = {0.01, 0.3, 0.0, 0.2};
        rumble.seed = 50U + static_cast<std::uint32_t>(side);
        mix.add(render(rumble), framesFor(0.01), 1.4, side == 0 ? -0.3 : 0.3);
    }
    mix.reverb(0.3, 2500.0, 1.0, 0.25);
    return finish(mix, 0.15, 0.85);
}

// Four notes stepping down the minor scale, the last one held with a wobble; a music box
// doubles them an octave up and a soft bass closes the phrase.
std::vector<float> gameover() {
    Mix mix(framesFor(1.55), false);
    constexpr std::array<Cue, 4> kNotes = {{
        {0.00, 79, 1.0, 0.0}, {0.24, 77, 0.95, 0.0}, {0.48, 75, 0.9, 0.0}, {0.72, 74, 1.0, 0.0},
    }};
    std::uint32_t seed = 60;
    for (std::size_t i = 0; i < kNotes.size(); ++i) {
        const Cue& c = kNotes[i];
        const bool last = i + 1 == kNotes.size();
        Tone lead;
        lead.wave = Wave::Square;
        lead.freqHz = midiToHz(c.midi);
        lead.cutoffHz = 1500.0;
        lead.cutoffSweepHz = 1200.0;
        lead.cutoffDecayS = 0.06;
        lead.gateS = last ? 0.5 : 0.17;
        lead.vibratoHz = last ? 5.5 : 0.0;
        lead.vibratoCents = last ? 45.0 : 0.0;
        lead.vibratoDelayS = 0.1;
        lead.amp = {0.008, 0.3, 0.6, last ? 0.3 : 0.06};
        mix.add(render(lead), framesFor(c.atS), 0.45 * c.gain, -0.1);
        mix.add(play(Instrument::Celesta, c.midi + 12, 0.3, 1.0, ++seed), framesFor(c.atS),
                0.35 * c.gain, 0.25);
    }
    mix.add(play(Instrument::SoftBass, noteNumber("C3"), 0.6, 1.0, ++seed), 0, 0.5, 0.0);
    mix.add(play(Instrument::SoftBass, noteNumber("G2"), 0.55, 1.0, ++seed), framesFor(0.72), 0.55, 0.0);
    mix.echo(0.18, 0.25, 4000.0, 1.0, 0.2);
    return finish(mix, 0.12, 0.72);
}

// A bright brass-like "ta-da-da-daaa" up a major chord, landing on a full chord with a shimmer.
std::vector<float> checkpoint() {
    Mix mix(framesFor(1.05), false);
    constexpr std::array<Cue, 4> kNotes = {{
        {0.00, 72, 0.8, -0.2}, {0.09, 76, 0.85, -0.05}, {0.18, 79, 0.9, 0.1}, {0.30, 84, 1.0, 0.0},
    }};
    std::uint32_t seed = 80;
    const auto brass = [](double midi, double gateS) {
        Tone t;
        t.wave = Wave::Saw;
        t.freqHz = midiToHz(midi);
        t.detuneCents = 7.0;
        t.cutoffHz = 1400.0;
        t.cutoffSweepHz = 2600.0;
        t.cutoffDecayS = 0.12;
        t.vibratoHz = 5.5;
        t.vibratoCents = 10.0;
        t.vibratoDelayS = 0.15;
        t.gateS = gateS;
        t.amp = {0.012, 0.2, 0.7, 0.22};
        return render(t);
    };
    for (std::size_t i = 0; i < kNotes.size(); ++i) {
        const Cue& c = kNotes[i];
        const bool last = i + 1 == kNotes.size();
        mix.add(brass(c.midi, last ? 0.42 : 0.07), framesFor(c.atS), 0.4 * c.gain, c.pan);
        mix.add(play(Instrument::Celesta, c.midi + 12, 0.3, 1.0, ++seed), framesFor(c.atS),
                0.25 * c.gain, -c.pan);
    }
    for (const double midi : {76.0, 79.0}) {  // the landing chord under the top note
        mix.add(brass(midi, 0.42), framesFor(0.30), 0.25, midi > 77 ? 0.3 : -0.3);
    }
    Tone shimmer;
    shimmer.wave = Wave::Noise;
    shimmer.filterMode = FilterMode::Highpass;
    shimmer.cutoffHz = 7000.0;
    shimmer.gateS = 0.3;
    shimmer.amp = {0.01, 0.25, 0.0, 0.2};
    shimmer.seed = 90;
    mix.add(render(shimmer), framesFor(0.30), 0.12, 0.2);
    mix.reverb(0.4, 5000.0, 1.0, 0.2);
    return finish(mix, 0.1, 0.75);
}

}  // namespace

const std::vector<SoundAsset>& effectAssets() {
    static const std::vector<SoundAsset> kEffects = {
        {"pickup", &pickup},       {"gem", &gem},   {"tapsound", &tapsound},
        {"hurtsound", &hurtsound}, {"bomb", &bomb}, {"gameover", &gameover},
        {"checkpoint", &checkpoint},
    };
    return kEffects;
}

}  // namespace gemwood::synth
