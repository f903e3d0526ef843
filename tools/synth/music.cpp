// The music streams: songs written as pattern tables, and the sequencer that plays them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets.hpp"
#include "dsp.hpp"
#include "instruments.hpp"
#include "pattern.hpp"
#include "stream_timing.hpp"

namespace gemwood::synth {

namespace {

constexpr double kStreamRmsFs = 0.17;      // all three pieces equally loud, about -15 dBFS RMS
constexpr double kStreamCeilingFs = 0.8;   // MP3 coding adds a few tenths of a dB on peaks
constexpr double kFootstepsPeakFs = 0.7;
constexpr double kRumbleHz = 25.0;  // below anything a speaker plays; keeps the mix free of DC
constexpr double kOffbeatVelocity = 0.8;
constexpr double kHumanVelocity = 0.06;  // random spread of loudness, so repeats are not robotic

enum class PartKind { Notes, Chords, Arp, Drums };

struct Part {
    PartKind kind = PartKind::Notes;
    Instrument instrument = Instrument::Flute;  // unused by drum parts, which use the kit
    std::string pattern{};
    int stepsPerBar = 8;
    double gain = 1.0;
    double pan = 0.0;
    double send = 0.0;         // level into the echo and reverb
    double gate = 0.9;         // fraction of a note's written length that it is held
    int transpose = 0;         // semitones
    int chordLowMidi = 53;     // Chords parts: bottom of the voicing
    double strumS = 0.0;       // Chords and Arp "x" steps: delay between chord notes
};

struct Song {
    StreamTiming timing;
    std::string chords{};      // the harmony Arp parts follow
    int chordStepsPerBar = 2;
    int chordLowMidi = 53;
    double swing = 0.0;        // fraction of an eighth that off-beat eighths are pushed late
    double echoBeats = 0.75;
    double echoFeedback = 0.3;
    double echoWet = 0.3;
    double reverbSize = 0.5;
    double reverbWet = 0.3;
    std::vector<Part> parts{};
};

const StreamTiming& timingOf(std::string_view name) {
    const auto it = std::find_if(kStreamTimings.begin(), kStreamTimings.end(),
                                 [&](const StreamTiming& t) { return t.name == name; });
    if (it == kStreamTimings.end()) {
        throw std::logic_error("no timing for stream " + std::string(name));
    }
    return *it;
}

// Frame at which a step starts, with swing applied to the off-beat eighths.
std::size_t frameOf(const Song& song, int step, int stepsPerBar) {
    const std::size_t barFrames = song.timing.framesPerBar();
    const auto s = static_cast<std::size_t>(step);
    std::size_t frame = s * barFrames / static_cast<std::size_t>(stepsPerBar);
    const int eighthsPerBar = 2 * song.timing.beatsPerBar;
    if (song.swing > 0.0 && (step * eighthsPerBar) % stepsPerBar == 0 &&
        ((step * eighthsPerBar) / stepsPerBar) % 2 == 1) {
        const double eighthFrames = static_cast<double>(barFrames) / eighthsPerBar;
        frame += static_cast<std::size_t>(song.swing * eighthFrames);
    }
    return frame;
}

std::vector<float> renderSong(const Song& song) {
    const std::size_t frames = song.timing.frames();
    Mix dry(frames, true);
    Mix send(frames, true);
    const std::vector<Event> harmony =
        parseChords(song.chords, song.chordStepsPerBar, song.chordLowMidi);
    std::uint32_t seed = 1;
    for (const Part& part : song.parts) {
        if (stepCount(part.pattern) != part.stepsPerBar * song.timing.bars) {
            throw std::logic_error("a part of " + std::string(song.timing.name) + " has " +
                                   std::to_string(stepCount(part.pattern)) + " steps, not " +
                                   std::to_string(part.stepsPerBar * song.timing.bars));
        }
        const double stepS = static_cast<double>(song.timing.framesPerBar()) / kSampleRate /
                             part.stepsPerBar;
        const int stepsPerBeat = std::max(1, part.stepsPerBar / song.timing.beatsPerBar);
        Noise human(seed * 2654435761U);
        const auto velocityAt = [&](int step) {
            const double accent = step % stepsPerBeat == 0 ? 1.0 : kOffbeatVelocity;
            return accent * (1.0 - kHumanVelocity * (0.5 + 0.5 * human.next()));
        };
        const auto place = [&](const std::vector<float>& sound, int step, double offsetS,
                               double gain, double pan, double sendLevel) {
            const std::size_t at = frameOf(song, step, part.stepsPerBar) + framesFor(offsetS);
            dry.add(sound, at, gain, pan);
            if (sendLevel > 0.0) {
                send.add(sound, at, gain * sendLevel, pan);
            }
        };
        if (part.kind == PartKind::Drums) {
            for (const DrumHit& hit : parseDrums(part.pattern, part.stepsPerBar)) {
                const DrumVoice* voice = drumFor(hit.drum);
                if (voice == nullptr) {
                    throw std::logic_error(std::string("no drum for letter ") + hit.drum);
                }
                const auto sound = play(voice->instrument, 0.0, 0.0, velocityAt(hit.step), ++seed);
                place(sound, hit.step, 0.0, part.gain * voice->gain, voice->pan, part.send);
            }
            continue;
        }
        std::vector<Event> events;
        switch (part.kind) {
            case PartKind::Notes:
                events = parseNotes(part.pattern, part.stepsPerBar);
                break;
            case PartKind::Chords:
                events = parseChords(part.pattern, part.stepsPerBar, part.chordLowMidi);
                break;
            case PartKind::Arp:
                events = parseArp(part.pattern, part.stepsPerBar, harmony, song.chordStepsPerBar);
                break;
            case PartKind::Drums:
                break;
        }
        for (const Event& e : events) {
            const double gateS = e.length * stepS * part.gate;
            const double velocity = velocityAt(e.step);
            for (std::size_t i = 0; i < e.midi.size(); ++i) {
                const auto sound = play(part.instrument, e.midi[i] + part.transpose, gateS,
                                        velocity, ++seed);
                // Chord notes are spread across the stereo field a little, low to high.
                const double spread = e.midi.size() > 1
                    ? 0.3 * (static_cast<double>(i) / static_cast<double>(e.midi.size() - 1) - 0.5)
                    : 0.0;
                place(sound, e.step, part.strumS * static_cast<double>(i),
                      part.gain / std::sqrt(static_cast<double>(e.midi.size())), part.pan + spread,
                      part.send);
            }
        }
    }
    // The send bus feeds an echo, and both the sends and the echoes feed the room.
    const double beatS = 60.0 / song.timing.bpm;
    Mix echoes = send;
    echoes.echo(song.echoBeats * beatS, song.echoFeedback, 3500.0, 0.0, song.echoWet);
    Mix room = send;
    room.add(echoes, 1.0);
    room.reverb(song.reverbSize, 4500.0, 0.0, song.reverbWet);
    dry.add(echoes, 1.0);
    dry.add(room, 1.0);
    dry.highpass(kRumbleHz);
    return dry.mastered(kStreamRmsFs, kStreamCeilingFs);
}

std::string rests(int bars, int stepsPerBar) {
    return repeat(repeat(".", stepsPerBar) + "|", bars);
}

// --- gamemusic1: the menu. F major, relaxed, lightly swung. ---------------------------------
// Form: verse, bridge, then the verse again with a new tune over its chords and the harp
// still playing, leading back to the top.

std::vector<float> menuMusic() {
    Song song{.timing = timingOf("gamemusic1")};
    const std::string verse = R"(
        Fmaj7 -  | Am7 -    | Bbmaj7 - | Gm7 C7     |
        Fmaj7 -  | Am7 -    | Bbmaj7 - | C7 Fmaj7   | )";
    const std::string bridge = R"(
        Dm7 -    | Bbmaj7 - | Gm7 -    | C7sus4 C7  |
        Dm7 -    | Bbmaj7 - | Gm7 -    | C7sus4 C7  | )";
    const std::string verseAgain = R"(
        Fmaj7 -  | Am7 -    | Bbmaj7 - | Gm7 C7     |
        Fmaj7 -  | Am7 -    | Bbmaj7 - | Gm7 C7     | )";
    song.chords = verse + bridge + verseAgain;
    song.swing = 0.12;
    song.echoBeats = 1.5;
    song.echoFeedback = 0.3;
    song.echoWet = 0.25;
    song.reverbSize = 0.6;
    song.reverbWet = 0.35;

    const std::string melody = R"(
        A4 - - C5 E5 - - -  | G5 - E5 C5 - - A4 -  | D5 - - C5 D5 - F5 -  | D5 - - C5 Bb4 - G4 - |
        A4 - - C5 E5 - G5 - | A5 - G5 E5 - - D5 -  | D5 - F5 - A5 - G5 F5 | E5 - - - F5 - - .    |
        A5 - - G5 F5 - D5 - | F5 - - D5 C5 - D5 -  | Bb4 - D5 - G5 - F5 - | F5 - - - E5 - - .    |
        D5 - F5 - A5 - C6 - | A5 - - G5 F5 - D5 -  | G5 - F5 - D5 - Bb4 - | C5 - - - Bb4 - G4 -  |
        C6 - A5 - G5 E5 - - | G5 A5 G5 E5 C5 - A4 - | D5 - F5 - A5 - G5 F5 | D5 - C5 - Bb4 - C5 - |
        A4 C5 E5 G5 A5 - G5 - | C6 - A5 G5 E5 - D5 - | D5 F5 A5 - C6 - Bb5 A5 | G5 - - - C5 - - . | )";
    const std::string bass = R"(
        F2 - - - C3 - A2 -  | A2 - - - E3 - C3 -   | Bb2 - - - F3 - D3 -  | G2 - - - C3 - - -    |
        F2 - - - C3 - A2 -  | A2 - - - E3 - G2 -   | Bb2 - - - F3 - Bb2 - | C3 - - - F2 - - -    |
        D3 - - - A2 - - -   | Bb2 - - - F2 - - -   | G2 - - - D3 - Bb2 -  | C3 - - - G2 - E2 -   |
        D3 - - - A2 - F2 -  | Bb2 - - - F3 - D3 -  | G2 - - - D3 - Bb2 -  | C3 - - - G2 - E2 -   |
        F2 - C3 - A2 - C3 - | A2 - E3 - C3 - E3 -  | Bb2 - F3 - D3 - F3 - | G2 - D3 - C3 - E2 -  |
        F2 - C3 - A2 - C3 - | A2 - E3 - C3 - G2 -  | Bb2 - F3 - D3 - F3 - | G2 - - - C3 - E2 -   | )";
    const std::string comp = repeat("x - - x - - x - |", 16) + repeat("x - x - - x - x |", 8);
    const std::string harp = rests(8, 8) + repeat("1 2 3 4 1+ 4 3 2 |", 8) + repeat("1 3 2 4 1+ 3 4 2 |", 8);
    const std::string drums = repeat("b c rc c b c rc c |", 7) + "b c rc c b c rc bc |" +
                              repeat("bc c rc c bc c rc c |", 7) + "bc c rc c bc rc rc r |" +
                              repeat("b c c c rc c c c |", 3) + "b c rc c b c rc bc |" +
                              repeat("b c rc c b c rc c |", 3) + "bc c rc c bc rc rc r |";
    song.parts = {
        {.kind = PartKind::Notes, .instrument = Instrument::Flute, .pattern = melody,
         .gain = 0.5, .pan = 0.05, .send = 0.5, .gate = 0.95},
        {.kind = PartKind::Notes, .instrument = Instrument::SoftBass, .pattern = bass,
         .gain = 0.55, .gate = 0.9},
        {.kind = PartKind::Arp, .instrument = Instrument::EPiano, .pattern = comp,
         .gain = 0.4, .pan = -0.15, .send = 0.3, .gate = 0.95, .strumS = 0.008},
        {.kind = PartKind::Chords, .instrument = Instrument::WarmPad, .pattern = song.chords,
         .stepsPerBar = 2, .gain = 0.12, .send = 0.5, .gate = 1.0, .chordLowMidi = 53},
        {.kind = PartKind::Arp, .instrument = Instrument::Harp, .pattern = harp,
         .gain = 0.8, .pan = 0.35, .send = 0.5, .transpose = 12},
        {.kind = PartKind::Drums, .pattern = drums, .gain = 0.5, .send = 0.1},
    };
    return renderSong(song);
}

// --- gamemusic2: the spook run. D minor, playful-eerie. -------------------------------------
// Form: verse (a music box), chorus (a theremin), a creeping half-time interlude over a
// Neapolitan turn, then the verse again with the music box turned round and the theremin
// sliding down beneath it.

std::vector<float> spookMusic() {
    Song song{.timing = timingOf("gamemusic2")};
    const std::string verseChords = R"(
        Dm -  | DmMaj7 - | Dm7 -   | Dm6 - |  Gm - | A7 - | Dm - | A7 - | )";
    song.chords = verseChords + R"(
        Bb -  | Gm -     | Edim -  | A7 -  |  Dm - | Gm - | Bb Gm | A7 - |
        Gm -  | Gm -     | Dm -    | Dm -  |  Eb - | Eb - | A7 -  | A7 - | )" + verseChords;
    song.echoBeats = 0.75;
    song.echoFeedback = 0.35;
    song.echoWet = 0.3;
    song.reverbSize = 0.8;
    song.reverbWet = 0.4;

    // Verse: a music box picks out a winking motif over a falling line in the chords; the
    // interlude creeps down by half steps; the last verse turns the motif upside down.
    const std::string celesta = R"(
        D5 . F5 . A5 - G#5 . | A5 . F5 . E5 - . .  | C5 . E5 . G5 - F#5 . | G5 . F5 . D5 - . .  |
        D5 . G5 . Bb5 - A5 . | G5 . E5 . C#5 - . . | F5 . E5 . D5 . A4 .  | C#5 . E5 . A5 - . . | )" +
        rests(8, 8) + R"(
        G5 - - - - - - -     | F#5 - - - - - - -   | F5 - - - - - - -     | E5 - - - - - - -    |
        Eb5 - - - - - - -    | D5 - - - G5 - - -   | C#5 - - - E5 - - -   | A4 - - - - - . .    |
        A5 . F5 . D5 - C#5 . | D5 . F5 . A5 - . .  | G5 . E5 . C5 - D5 .  | F5 . D5 . B4 - . .  |
        Bb5 . G5 . D5 - E5 . | G5 . A5 . C#6 - . . | A5 . F5 . D5 . F5 .  | E5 . C#5 . A4 - . . | )";
    // Chorus: a theremin sings long swooping notes; in the last verse it slides down the
    // chords' falling line.
    const std::string theremin = rests(8, 8) + R"(
        D5 - - - F5 - - -    | Bb5 - - - - - A5 -  | G5 - - - E5 - - -    | C#5 - - - - - - -   |
        D5 - - - F5 - A5 -   | Bb5 - - - A5 - G5 - | F5 - - - D5 - - -    | E5 - - - C#5 - A4 - | )" +
        rests(8, 8) + R"(
        D5 - - - - - - -     | C#5 - - - - - - -   | C5 - - - - - - -     | B4 - - - - - - -    |
        Bb4 - - - - - - -    | A4 - - - - - - -    | D5 - - - F5 - - -    | E5 - - - C#5 - - .  | )";
    const std::string sparkle = rests(8, 8) + repeat("1 2 3 1+ 2+ 1+ 3 2 |", 8) +
                                repeat("1 . . . 3 . . . |", 8) + rests(8, 8);
    const std::string verseBass = R"(
        D2 . A2 . D3 . A2 .   | D2 . A2 . C#3 . A2 . | D2 . A2 . C3 . A2 .  | D2 . A2 . B2 . A2 .   |
        G2 . D3 . Bb2 . D3 .  | A2 . E3 . C#3 . E3 . | D3 . A2 . F2 . A2 .  | A2 . E2 . A2 . C#3 .  | )";
    const std::string bass = verseBass + R"(
        Bb2 . F2 . Bb2 . D3 . | G2 . D2 . G2 . Bb2 . | E2 . Bb2 . E3 . Bb2 . | A2 . E2 . A2 . C#3 . |
        D2 . A2 . D3 . A2 .   | G2 . D3 . G2 . Bb2 . | Bb2 . F2 . G2 . D3 . | A2 . C#3 . E3 . C#3 . |
        G2 - - - - - - -      | G2 - - - D2 - - -    | D2 - - - - - - -     | D2 - - - A2 - - -     |
        Eb2 - - - - - - -     | Eb2 - - - Bb2 - - -  | A2 - - - - - - -     | A2 - - - E2 - - -     | )" + verseBass;
    const std::string drums = repeat("k t p w k t p w |", 7) + "k t p w k p p p |" +
                              repeat("kc t pc w kc t pc w |", 7) + "k t p w k p pc pc |" +
                              repeat("k . t . w . t . |", 6) + "k . t . p . t . |" + "k t w t p p p p |" +
                              repeat("k t p w k t p w |", 3) + "k t p w k p p p |" +
                              repeat("kc t p w kc t p w |", 3) + "k t p w k p pc pc |";
    song.parts = {
        {.kind = PartKind::Notes, .instrument = Instrument::Celesta, .pattern = celesta,
         .gain = 0.45, .pan = 0.2, .send = 0.55},
        {.kind = PartKind::Notes, .instrument = Instrument::Theremin, .pattern = theremin,
         .gain = 0.28, .pan = -0.1, .send = 0.5, .gate = 0.95},
        {.kind = PartKind::Arp, .instrument = Instrument::Celesta, .pattern = sparkle,
         .gain = 0.2, .pan = 0.4, .send = 0.6, .transpose = 12},
        {.kind = PartKind::Notes, .instrument = Instrument::PizzBass, .pattern = bass,
         .gain = 1.4, .send = 0.15},
        {.kind = PartKind::Chords, .instrument = Instrument::GhostPad, .pattern = song.chords,
         .stepsPerBar = 2, .gain = 0.14, .send = 0.6, .gate = 1.0, .chordLowMidi = 57},
        {.kind = PartKind::Drums, .pattern = drums, .gain = 0.55, .send = 0.2},
    };
    return renderSong(song);
}

// --- gamemusic3: the classic run. C major, bouncy. ------------------------------------------
// Form: the tune, the tune with a glockenspiel, a second theme on other chords, a four-bar
// breakdown on bass and bells, then the tune varied and lifted, turning back to the top.

std::vector<float> runMusic() {
    Song song{.timing = timingOf("gamemusic3")};
    const std::string chordsB = R"(
        F - | G - | Em - | Am - | Dm - | G - | F - | G7 - | )";
    const std::string chordsBreak = R"(
        Am - | F - | Am - | G - | )";
    song.chords = R"(
        C - | G - | Am - | F - | C - | G - | F - | G - |
        C - | G - | Am - | F - | C - | G - | F G | C - | )" + chordsB + chordsBreak + R"(
        C - | G - | Am - | F - | C - | G - | F - | G7 - | )";
    song.chordLowMidi = 55;
    song.echoBeats = 0.75;
    song.echoFeedback = 0.25;
    song.echoWet = 0.25;
    song.reverbSize = 0.45;
    song.reverbWet = 0.2;

    const std::string leadA2 = R"(
        C5 . E5 G5 - . E5 .  | D5 . G5 B5 - . A5 G5 | A5 - C6 - B5 - A5 -  | A5 - G5 - F5 - E5 F5 |
        G5 . E5 . G5 . C6 -  | B5 - - A5 G5 - D5 -  | A5 - - - B5 - - -    | C6 - - - - - . .     | )";
    const std::string lead = R"(
        C5 . E5 G5 - . E5 .  | D5 . G5 B5 - . A5 G5 | A5 - - G5 E5 - C5 -  | F5 - E5 - D5 - C5 D5 |
        C5 . E5 G5 - . E5 .  | D5 . G5 B5 - . D6 -  | C6 - A5 - G5 - F5 -  | G5 - - - . . B4 -    | )" +
        leadA2 + R"(
        A5 - - G5 A5 - C6 -  | B5 - - A5 B5 - D6 -  | G5 - - - E5 - - -    | A5 - - - C6 - B5 A5  |
        F5 - - - A5 - D6 -   | D6 - B5 - G5 - - -   | A5 - G5 - F5 - E5 -  | D5 - - - F5 - B4 -   | )" +
        rests(4, 8) + R"(
        E5 . G5 C6 - . G5 .  | D5 . G5 B5 - . D6 B5 | C6 - - B5 A5 - E5 -  | F5 - A5 - C6 - A5 G5 |
        E5 . G5 C6 - . G5 .  | B5 . D6 G6 - . F6 -  | E6 - C6 - A5 - F5 -  | G5 - B5 - D6 - . .   | )";
    const std::string glock = rests(8, 8) + leadA2 + rests(8, 8) + R"(
        A4 . C5 . E5 . A5 .  | F4 . A4 . C5 . F5 .  | A4 . C5 . E5 . A5 .  | G4 . B4 . D5 . G5 .  |
        G5 - - - E5 - - -    | G5 - - - D5 - - -    | E5 - - - C5 - - -    | F5 - - - A4 - - -    |
        G5 - - - E5 - - -    | D5 - - - B4 - - -    | C5 - - - A4 - - -    | B4 - - - D5 - - -    | )";
    const std::string tuneBass = R"(
        C2 C3 C2 C3 C2 C3 E2 F#2 | G2 G3 G2 G3 G2 G3 G2 G#2 | A2 A3 A2 A3 A2 A3 G2 E2  | F2 F3 F2 F3 F2 F3 G2 B1 |
        C2 C3 C2 C3 C2 C3 E2 F#2 | G2 G3 G2 G3 G2 G3 G2 E2  | F2 F3 F2 F3 F2 F3 A2 F#2 | G2 G3 G2 G3 G2 F2 E2 D2 | )";
    const std::string bass = tuneBass + R"(
        C2 C3 C2 C3 C2 C3 E2 F#2 | G2 G3 G2 G3 G2 G3 G2 G#2 | A2 A3 A2 A3 A2 A3 G2 E2  | F2 F3 F2 F3 F2 F3 G2 B1 |
        C2 C3 C2 C3 C2 C3 E2 F#2 | G2 G3 G2 G3 G2 G3 G2 E2  | F2 F3 F2 F3 G2 G3 G2 B1  | C2 C3 C2 C3 C2 C3 C2 E2 |
        F2 F3 F2 F3 F2 F3 A2 F#2 | G2 G3 G2 G3 G2 G3 F#2 F2 | E2 E3 E2 E3 E2 E3 G2 G#2 | A2 A3 A2 A3 A2 A3 E2 C#2 |
        D2 D3 D2 D3 D2 D3 A2 F#2 | G2 G3 G2 G3 G2 G3 D2 E2  | F2 F3 F2 F3 F2 F3 F#2 G2 | G2 G3 G2 G3 F2 F3 D2 B1 |
        A2 - - - - - - -         | F2 - - - - - - -         | A2 - - - - - - -         | G2 - - - G2 - G2 -      | )" +
        tuneBass;
    const std::string stabs = repeat(". x . x . x . x |", 24) + repeat("x . . . . . . . |", 4) +
                              repeat(". x . x . x . x |", 8);
    const std::string pad = rests(16, 2) + chordsB + chordsBreak + rests(8, 2);
    const std::string beat = "kh . h . sh . h . kh . kh . sh . o . |";
    const std::string crash = "kxh . h . sh . h . kh . kh . sh . o . |";
    const std::string fill = "kh . h . sh . h . kh . s . s s s s |";
    const std::string bigFill = "kh . h . sh . s . k s s . s s s s |";
    const std::string phrase = crash + repeat(beat, 6);
    const std::string breakdown = repeat("k . . . . . . . k . . . . . . . |", 3) + "s . s . s . s . s s s s s s s s |";
    const std::string drums = phrase + fill + phrase + fill + phrase + bigFill + breakdown + phrase + bigFill;
    song.parts = {
        {.kind = PartKind::Notes, .instrument = Instrument::PulseLead, .pattern = lead,
         .gain = 0.42, .pan = 0.05, .send = 0.4, .gate = 0.85},
        {.kind = PartKind::Notes, .instrument = Instrument::Celesta, .pattern = glock,
         .gain = 0.22, .pan = 0.3, .send = 0.4, .transpose = 12},
        {.kind = PartKind::Notes, .instrument = Instrument::BounceBass, .pattern = bass,
         .gain = 0.3, .gate = 0.6},
        {.kind = PartKind::Arp, .instrument = Instrument::Stab, .pattern = stabs,
         .gain = 0.3, .pan = -0.2, .send = 0.25, .gate = 0.8},
        {.kind = PartKind::Chords, .instrument = Instrument::WarmPad, .pattern = pad,
         .stepsPerBar = 2, .gain = 0.14, .pan = 0.0, .send = 0.4, .gate = 1.0, .chordLowMidi = 60},
        {.kind = PartKind::Drums, .pattern = drums, .stepsPerBar = 16, .gain = 0.6, .send = 0.08},
    };
    return renderSong(song);
}

// --- footsteps: a light running loop on a dirt path. ----------------------------------------

// One footfall in the loop. The small differences keep the loop from sounding mechanical.
struct Footfall {
    int beat;
    double shiftMs;  // early or late against the beat
    double gain;
    double pitch;    // scales the crunch's centre frequency
    double pan;
};

constexpr std::array<Footfall, 6> kFootfalls = {{
    {0, 0.0, 1.0, 1.0, -0.15},
    {1, 7.0, 0.86, 1.08, 0.15},
    {2, -4.0, 0.95, 0.96, -0.15},
    {3, 5.0, 0.82, 1.04, 0.15},
    {4, -2.0, 0.98, 0.99, -0.15},
    {5, 9.0, 0.88, 1.06, 0.15},
}};

std::vector<float> footfall(const Footfall& f, std::uint32_t seed) {
    // Heel: a soft low thud.
    Tone heel;
    heel.freqHz = 75.0 * f.pitch;
    heel.glideFromRatio = 1.8;
    heel.glideS = 0.03;
    heel.gateS = 0.04;
    heel.amp = {0.002, 0.03, 0.0, 0.03};
    auto sound = render(heel);
    // Dirt: band-passed noise, roughened by a slower random grain so it crunches, not hisses.
    Tone dirt;
    dirt.wave = Wave::Noise;
    dirt.filterMode = FilterMode::Bandpass;
    dirt.cutoffHz = 1300.0 * f.pitch;
    dirt.cutoffSweepHz = 900.0;
    dirt.cutoffDecayS = 0.03;
    dirt.q = 0.9;
    dirt.gateS = 0.06;
    dirt.amp = {0.003, 0.045, 0.0, 0.05};
    dirt.seed = seed;
    auto crunch = render(dirt);
    Noise grainNoise(seed * 31U + 7U);
    OnePole grain(180.0);
    for (float& s : crunch) {
        const float g = grain.process(grainNoise.next());
        s *= 0.4F + 6.0F * g * g;
    }
    mixInto(sound, crunch, 0.9);
    // Toe-off: a quiet scuff a moment later.
    Tone scuff = dirt;
    scuff.filterMode = FilterMode::Highpass;
    scuff.cutoffHz = 3000.0;
    scuff.cutoffSweepHz = 0.0;
    scuff.gateS = 0.03;
    scuff.amp = {0.006, 0.03, 0.0, 0.03};
    scuff.seed = seed + 101U;
    mixInto(sound, render(scuff), 0.25, framesFor(0.045));
    filter(sound, FilterMode::Lowpass, 6000.0, 0.7);
    return sound;
}

std::vector<float> footstepsLoop() {
    const StreamTiming& timing = timingOf("footsteps");
    Mix mix(timing.frames(), true);
    std::uint32_t seed = 11;
    for (const Footfall& f : kFootfalls) {
        // Footfalls sit half a beat late so that the loop's seam falls in the quiet between
        // two steps: a transient on the very first frame is where MP3 coding errs most.
        const double at = (f.beat + 0.5) * static_cast<double>(timing.framesPerBeat()) +
                          f.shiftMs * 0.001 * kSampleRate;
        mix.add(footfall(f, ++seed), static_cast<std::size_t>(std::max(at, 0.0)), f.gain, f.pan);
    }
    mix.reverb(0.2, 3000.0, 1.0, 0.12);  // a hint of the trees around the path
    mix.highpass(kRumbleHz);
    return mix.normalized(kFootstepsPeakFs);
}

}  // namespace

const std::vector<SoundAsset>& streamAssets() {
    static const std::vector<SoundAsset> kStreams = {
        {"gamemusic1", &menuMusic},
        {"gamemusic2", &spookMusic},
        {"gamemusic3", &runMusic},
        {"footsteps", &footstepsLoop},
    };
    return kStreams;
}

}  // namespace gemwood::synth
