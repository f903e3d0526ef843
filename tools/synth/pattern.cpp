/*
 * Turns lines of step notation into timed events and drum hits. Each parser hands its line to
 * forEachStep, which splits it with nextToken, numbers the steps straight through the bars and
 * checks bar lengths, while a callback turns each token into output. Notes and chords share
 * parseHeld and differ only in how a token becomes MIDI numbers. parseArp needs the chord events
 * first, since it looks up the chord under its own steps. Nothing is kept between calls but the
 * constant chord table, and malformed input ends the parse with std::invalid_argument.
 */
#include "pattern.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <utility>

namespace gemwood::synth {

namespace {

struct Letter {
    char name;
    int semitone;  // above C
};
constexpr std::array<Letter, 7> kLetters = {
    {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}}};

struct ChordQuality {
    std::string_view suffix;
    std::vector<int> intervals;  // semitones above the root
};

// Chord symbol suffixes and the intervals they stack on the root.
const std::vector<ChordQuality>& chordQualities() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. Suffixes are matched whole, so their order does not matter. No interval list
    // may be empty, because parseArp divides by the chord's note count.
    static const std::vector<ChordQuality> kQualities = {
        {"", {0, 4, 7}},          {"m", {0, 3, 7}},         {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}},  {"m7", {0, 3, 7, 10}},    {"mMaj7", {0, 3, 7, 11}},
        {"6", {0, 4, 7, 9}},      {"m6", {0, 3, 7, 9}},     {"sus4", {0, 5, 7}},
        {"7sus4", {0, 5, 7, 10}}, {"sus2", {0, 2, 7}},      {"add9", {0, 4, 7, 14}},
        {"dim", {0, 3, 6}},       {"dim7", {0, 3, 6, 9}},   {"m7b5", {0, 3, 6, 10}},
        {"aug", {0, 4, 8}},       {"9", {0, 4, 7, 10, 14}},
    };
    return kQualities;
}

// Callers go straight on to use what they just checked, such as the letter iterator in
// readPitchClass, so this must not return.
[[noreturn]] void fail(std::string_view what, std::string_view token) {
    throw std::invalid_argument(std::string(what) + ": \"" + std::string(token) + "\"");
}

// Reads the letter and accidental at the front of a name; returns the pitch class and the rest.
std::pair<int, std::string_view> readPitchClass(std::string_view name) {
    if (name.empty()) {
        fail("empty note name", name);
    }
    const auto letter = std::find_if(kLetters.begin(), kLetters.end(),
                                     [&](const Letter& l) { return l.name == name.front(); });
    if (letter == kLetters.end()) {
        fail("not a note letter", name);
    }
    int pc = letter->semitone;
    name.remove_prefix(1);
    if (!name.empty() && (name.front() == '#' || name.front() == 'b')) {
        // Left unwrapped, so pc runs from -1 (Cb) to 12 (B#). noteNumber relies on that: Cb4 is 60
        // - 1 = 59, the same key as B3, where a wrapped 11 would give 71.
        pc += name.front() == '#' ? 1 : -1;
        name.remove_prefix(1);
    }
    return {pc, name};
}

// The token starting at or after pos (a bar line "|" is always a token of its own, even when
// written against a step), advancing pos past it; empty at the end of the line.
std::string_view nextToken(std::string_view line, std::size_t& pos) {
    constexpr std::string_view kSpace = " \t\n";
    const std::size_t begin = line.find_first_not_of(kSpace, pos);
    if (begin == std::string_view::npos) {
        pos = line.size();
        return {};
    }
    std::size_t end = begin + 1;
    if (line[begin] != '|') {
        // "C5|E5" gives three tokens, because a bar line ends a word as a space does. std::min
        // turns npos into the end of the line.
        end = std::min(line.find_first_of(" \t\n|", begin), line.size());
    }
    pos = end;
    // The view points into the caller's text and holds at least one character, so an empty token
    // can only mean the end.
    return line.substr(begin, end - begin);
}

// Walks the steps of a line, calling onStep(token, step) for each and checking bar lengths.
void forEachStep(std::string_view line, int stepsPerBar,
                 const std::function<void(std::string_view, int)>& onStep) {
    int step = 0;
    int barStart = 0;
    const auto checkBar = [&](bool final) {
        const int length = step - barStart;
        // Lets a line end in "|" or hold no steps at all. With a positive stepsPerBar, an empty
        // bar anywhere else is an error, including one made by a leading "|".
        if (final && length == 0) {
            return;
        }
        if (length != stepsPerBar) {
            // Earlier bars all had the right length, so division gives the bar number: at 8 steps
            // per bar, barStart 16 is bar 3. std::max keeps a zero stepsPerBar from dividing by
            // zero.
            throw std::invalid_argument("bar " + std::to_string(barStart / std::max(stepsPerBar, 1) + 1) +
                                        " has " + std::to_string(length) + " steps, not " +
                                        std::to_string(stepsPerBar));
        }
        barStart = step;
    };
    std::size_t pos = 0;
    std::string_view token;
    while (!(token = nextToken(line, pos)).empty()) {
        if (token == "|") {
            checkBar(false);
            continue;
        }
        onStep(token, step);
        ++step;
    }
    checkBar(true);
}

// Shared by notes and chords: tokens either start an event, hold it ("-") or rest (".").
std::vector<Event> parseHeld(std::string_view line, int stepsPerBar,
                             const std::function<std::vector<int>(std::string_view)>& toMidi) {
    std::vector<Event> events;
    // True only while the last event can still be lengthened, so events is not empty when a hold
    // reaches back(). Bar lines leave it alone, which lets a note be held into the next bar.
    bool sounding = false;
    forEachStep(line, stepsPerBar, [&](std::string_view token, int step) {
        if (token == "-") {
            if (!sounding) {
                fail("hold with nothing sounding", token);
            }
            ++events.back().length;
        } else if (token == ".") {
            sounding = false;
        } else {
            events.push_back({step, 1, toMidi(token)});
            sounding = true;
        }
    });
    return events;
}

}  // namespace

int noteNumber(std::string_view name) {
    const auto [pc, rest] = readPitchClass(name);
    if (rest.size() != 1 || rest.front() < '0' || rest.front() > '8') {
        fail("bad octave in note", name);
    }
    // The + 1 puts C4 at 12 * 5 + 0 = 60.
    return 12 * (rest.front() - '0' + 1) + pc;
}

std::vector<Event> parseNotes(std::string_view line, int stepsPerBar) {
    return parseHeld(line, stepsPerBar,
                     [](std::string_view token) { return std::vector<int>{noteNumber(token)}; });
}

std::vector<Event> parseChords(std::string_view line, int stepsPerBar, int lowMidi) {
    return parseHeld(line, stepsPerBar, [lowMidi](std::string_view token) {
        // Plain variables, not a structured binding: older compilers cannot capture those.
        const std::pair<int, std::string_view> parsed = readPitchClass(token);
        const int pc = parsed.first;
        const std::string_view suffix = parsed.second;
        const auto& qualities = chordQualities();
        const auto quality = std::find_if(qualities.begin(), qualities.end(),
                                          [&](const ChordQuality& q) { return q.suffix == suffix; });
        if (quality == qualities.end()) {
            fail("unknown chord", token);
        }
        std::vector<int> notes;
        for (const int interval : quality->intervals) {
            // Fold each tone into one octave above lowMidi: a close voicing that moves little
            // from chord to chord.
            const int n = lowMidi + (((pc + interval - lowMidi) % 12) + 12) % 12;
            notes.push_back(n);
        }
        // parseArp counts chord tones from the bottom, so the order matters, and std::unique drops
        // only neighbouring duplicates.
        std::sort(notes.begin(), notes.end());
        notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
        return notes;
    });
}

std::vector<Event> parseArp(std::string_view line, int stepsPerBar, const std::vector<Event>& chords,
                            int chordStepsPerBar) {
    // The chord sounding at an arp step (both grids divide the same bar), or null in a rest.
    const auto chordAt = [&](int step) -> const Event* {
        // Multiplying first keeps the precision that integer division would lose: with 16 arp
        // steps over 4 chord steps, step 6 gives 24 / 16 = 1.
        const int chordStep = step * chordStepsPerBar / stepsPerBar;
        for (const Event& chord : chords) {
            if (chord.step <= chordStep && chordStep < chord.step + chord.length) {
                return &chord;
            }
        }
        return nullptr;
    };
    std::vector<Event> events;
    bool sounding = false;
    forEachStep(line, stepsPerBar, [&](std::string_view token, int step) {
        if (token == "-") {
            if (!sounding) {
                fail("hold with nothing sounding", token);
            }
            ++events.back().length;
            return;
        }
        // Cleared before the early returns, so a hold after a rest, or after a step with no chord
        // under it, is an error.
        sounding = false;
        if (token == ".") {
            return;
        }
        const Event* chord = chordAt(step);
        if (chord == nullptr) {
            return;
        }
        std::string_view rest = token;
        std::vector<int> midi;
        if (rest.front() == 'x') {
            midi = chord->midi;
            rest.remove_prefix(1);
        } else if (rest.front() >= '1' && rest.front() <= '9') {
            // Numbers beyond the chord's size wrap round an octave higher. On a three-note chord,
            // "5" has index 4, which is the second note plus 12.
            const auto index = static_cast<std::size_t>(rest.front() - '1');
            const std::size_t size = chord->midi.size();
            midi.push_back(chord->midi[index % size] + 12 * static_cast<int>(index / size));
            rest.remove_prefix(1);
        } else {
            fail("bad arpeggio step", token);
        }
        // Only plus signs may follow the digit or "x", and they add up: "1++" raises the note 24
        // semitones.
        const auto ups = static_cast<int>(std::count(rest.begin(), rest.end(), '+'));
        if (ups != static_cast<int>(rest.size())) {
            fail("bad arpeggio step", token);
        }
        for (int& n : midi) {
            n += 12 * ups;
        }
        events.push_back({step, 1, std::move(midi)});
        sounding = true;
    });
    return events;
}

std::vector<DrumHit> parseDrums(std::string_view line, int stepsPerBar) {
    std::vector<DrumHit> hits;
    forEachStep(line, stepsPerBar, [&](std::string_view token, int step) {
        if (token == ".") {
            return;
        }
        // "kh" gives two hits on the same step. The letters are not checked here.
        for (const char drum : token) {
            hits.push_back({step, drum});
        }
    });
    return hits;
}

int stepCount(std::string_view line) {
    int count = 0;
    std::size_t pos = 0;
    std::string_view token;
    // Uses the same tokenizer as the parsers, so the counts agree, but bar lengths are not
    // checked.
    while (!(token = nextToken(line, pos)).empty()) {
        count += token == "|" ? 0 : 1;
    }
    return count;
}

std::string repeat(std::string_view line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += line;
        // The space keeps the last step of one copy from merging with the first of the next. It is
        // no bar line, so a phrase of whole bars needs its own closing "|".
        out += ' ';
    }
    return out;
}

}  // namespace gemwood::synth
