#pragma once
#include <cstdint>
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

// Parses an input script: one command a line, '#' starts a comment, times in ms of game
// time that never decrease. `tap` and `key` expand to their two halves, kept in time order.
// Throws ScriptError at the first bad line (control bytes and times past about 31 years too).
std::vector<ScriptCommand> parseScript(std::string_view text);

}  // namespace engine
