// The instruments the music and effects are played on.
#pragma once

#include <cstdint>
#include <vector>

namespace gemwood::synth {

enum class Instrument {
    Flute,       // breathy soft lead with a late vibrato
    EPiano,      // FM electric piano: warm, bell-edged chords
    WarmPad,     // slow detuned saws under a low cutoff
    SoftBass,    // round triangle bass
    Harp,        // plucked string
    PizzBass,    // short plucked bass, like pizzicato strings
    Celesta,     // music-box bell
    Theremin,    // wavering sine that swoops onto each note
    GhostPad,    // hollow, slowly wavering pad
    PulseLead,   // bright chip-style lead with a filter pluck
    BounceBass,  // squelchy staccato square bass
    Stab,        // short off-beat chord stab
    Kick,
    SoftKick,
    Snare,
    Snap,        // light dry snare
    HatClosed,
    HatOpen,
    Crash,
    Shaker,
    Rim,         // woodblock-like rim click
    Tick,        // high wooden tick of a clock
    Tock,        // its lower tock
};

// One note on an instrument: midi may be fractional; gateS is how long the note is held (drums
// and plucks ignore it); velocity 0..1. The sound ends at exactly zero.
std::vector<float> play(Instrument instrument, double midi, double gateS, double velocity,
                        std::uint32_t seed);

// The drum a pattern letter names, with its level and pan.
struct DrumVoice {
    char letter;
    Instrument instrument;
    double gain;
    double pan;
};

// The kit shared by the songs. Returns null for a letter that names no drum.
const DrumVoice* drumFor(char letter);

}  // namespace gemwood::synth
