// The text notation the music is written in, and its parser.
//
// A line is a sequence of whitespace-separated steps on a fixed grid, with "|" between bars:
//   notes   "C5 - E5 . | G5 - - -"     a note name starts a note, "-" holds it, "." is a rest
//   chords  "Fmaj7 - | Am7 Gm7"        chord symbols, held and rested the same way
//   arps    "1 2 3 x | 1+ - . 2"       chord tones of the song's chord line by number from the
//                                      bottom ("+" an octave up), "x" the whole chord
//   drums   "kh . h . | sh . h o"      one letter per drum, several letters sound together
// Every bar must have exactly the grid's steps per bar; a mistake is an error, not a guess.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gemwood::synth {

// A note or chord on a grid: its first step, its length in steps and its MIDI notes.
struct Event {
    int step = 0;
    int length = 1;
    std::vector<int> midi;
};

// A drum hit on a grid: the step it falls on and the letter naming the drum.
struct DrumHit {
    int step = 0;
    char drum = ' ';
};

// MIDI number of a note name such as "C4", "F#3" or "Bb5" (C4 is 60).
// Throws std::invalid_argument on a malformed name.
int noteNumber(std::string_view name);

// Parses a note line (see above). Throws std::invalid_argument on a bad token or bar length.
std::vector<Event> parseNotes(std::string_view line, int stepsPerBar);

// Parses a chord line; each chord is voiced close, every note within [lowMidi, lowMidi + 11].
// Throws std::invalid_argument on an unknown chord or a bad bar length.
std::vector<Event> parseChords(std::string_view line, int stepsPerBar, int lowMidi);

// Parses an arpeggio line over `chords` (a parsed chord line on a grid of chordStepsPerBar).
// Steps that fall where no chord sounds are silent. Throws std::invalid_argument on bad input.
std::vector<Event> parseArp(std::string_view line, int stepsPerBar, const std::vector<Event>& chords,
                            int chordStepsPerBar);

// Parses a drum line. Throws std::invalid_argument on a bad bar length.
std::vector<DrumHit> parseDrums(std::string_view line, int stepsPerBar);

// Number of steps in a line (bar lines not counted), to check parts against the song length.
int stepCount(std::string_view line);

// `line` written out `times` times, for repeated bars and phrases.
std::string repeat(std::string_view line, int times);

}  // namespace gemwood::synth
