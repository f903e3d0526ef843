#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display.hpp"

namespace engine {

// What an input-script line (or a recorded input) asks for.
enum class InputKind {
    Tilt, Sensor, Stick, Touch, Suspend, Resume, Exit, KeyDown, KeyUp, Text, FieldText, Alert, Screenshot, Dump, Check, Quit
};

struct ScriptCommand {
    std::int64_t timeMs = 0;
    InputKind kind = InputKind::Quit;
    double gravity = 0;               // Tilt, Sensor: g; Stick: the axis, -1..1
    TouchPhase phase = TouchPhase::Began;  // Touch
    double x = 0, y = 0;              // Touch
    std::string key;                  // KeyDown, KeyUp
    int button = 0;                   // Alert
    // Screenshot, Dump; Check: the recorded state hash; Text: what was typed; FieldText: what
    // the text field holds now (a browser's own field, edited as it likes)
    std::string file;
    int line = 0;                     // where it came from
};

// A malformed script: its line number and what is wrong.
class ScriptError : public std::runtime_error {
public:
    ScriptError(int line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// The keys a script may name, in a fixed order (a run's inputs keep a key as its place here).
std::span<const std::string_view> knownKeys();
bool isKnownKey(std::string_view name);

// Bytes as lower-case hex digits, and back: false (and `out` empty) for what is no even run of
// hex digits, or holds more than `maxBytes`.
std::string toHex(std::string_view bytes);
bool fromHex(std::string_view hex, std::string& out, std::size_t maxBytes);

// The script line that gives `c` again (times in whole ms), as a recording writes it.
std::string formatCommand(const ScriptCommand& c);

// Reads an input script a line at a time, as it comes from a file: one command a line, '#'
// starts a comment, times in ms of game time that never decrease. `tap` and `key` expand to
// their two halves, kept in time order (among equal times, in the order of their lines).
class ScriptReader {
public:
    // The next line, without its line end. Throws ScriptError for a bad one (control bytes
    // and times past about 31 years too).
    void addLine(std::string_view line);
    // How many commands the lines so far have given.
    std::size_t size() const { return commands_.size() + secondHalves_.size(); }
    // Every command, in time order; the reader is spent.
    std::vector<ScriptCommand> finish();

private:
    void take(ScriptCommand c);

    std::vector<ScriptCommand> commands_;
    std::deque<ScriptCommand> secondHalves_;  // tap ends and key releases not yet due
    std::int64_t lastTime_ = 0;
    bool touching_ = false;          // between a began and its ended
    std::int64_t touchEndsAt_ = -1;  // a tap's pending end
    int lineNo_ = 0;
};

// The whole of a script's text through a ScriptReader. Throws ScriptError at the first bad line.
std::vector<ScriptCommand> parseScript(std::string_view text);

}  // namespace engine
