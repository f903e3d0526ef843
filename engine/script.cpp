/*
 * Turns script text into input commands in time order, and writes a command back as one such line.
 * addLine checks a line and parses it into a ScriptCommand, then hands it to take, which merges it
 * with the tap ends and key releases waiting in secondHalves_. The last time, the line count and
 * the touch state carry over from line to line, so lines must come in file order. finish has to
 * come last, because it lets out the halves still waiting. A line that breaks a rule throws a
 * ScriptError with its number.
 */
#include "engine/script.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <sstream>

#include "engine/line_file.hpp"

namespace engine {
namespace {

// Matched exactly and in lower case: "Space" is refused. knownKeys gives out a view of this array,
// which lives as long as the program.
constexpr std::array kKeys{std::string_view{"left"}, std::string_view{"right"}, std::string_view{"up"},
                           std::string_view{"down"}, std::string_view{"a"}, std::string_view{"d"},
                           std::string_view{"p"}, std::string_view{"escape"}, std::string_view{"return"},
                           std::string_view{"space"}, std::string_view{"f11"}, std::string_view{"tab"},
                           std::string_view{"backtab"}, std::string_view{"pad_up"}, std::string_view{"pad_down"},
                           std::string_view{"pad_left"}, std::string_view{"pad_right"}, std::string_view{"pad_a"},
                           std::string_view{"pad_b"}, std::string_view{"pad_start"}, std::string_view{"backspace"}};
// Must stay equal to kKeyPressMs: take looks only at the front of secondHalves_. With taps of 80
// ms, a tap at 100 would end at 180 and hold back the release, due at 160, of a key pressed at
// 110.
constexpr std::int64_t kTapMs = 50;
constexpr std::int64_t kKeyPressMs = 50;
// Far beyond any session (about 31 years), yet small enough that the engine's 1/30 ms units
// and its reading schedule stay well inside 64 bits.
constexpr std::int64_t kMaxTimeMs = 1'000'000'000'000;

// The words are views into `line` and last no longer than its text. '\r' counts as a blank, so a
// Windows line end does not stick to the last word.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        // Blanks at the end of a line leave start equal to i, and no empty word is added.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The whole word must be digits: "12.5" stops at the point and is refused, and so is a number too
// big for 64 bits, which from_chars reports through ec.
std::int64_t parseTime(std::string_view w, int line) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc{} || end != w.data() + w.size() || v < 0)
        throw ScriptError(line, "bad time '" + std::string(w) + "' (whole milliseconds expected)");
    if (v > kMaxTimeMs) throw ScriptError(line, "time '" + std::string(w) + "' is too far ahead");
    return v;
}

// The time of a generated second half (a tap's end, a key's release), within the same limit.
std::int64_t halfLater(std::int64_t timeMs, std::int64_t afterMs, int line) {
    // Compares against the limit less the delay, so the sum is made only once it is known to fit.
    // With 50 ms the last start allowed is 999'999'999'950.
    if (timeMs > kMaxTimeMs - afterMs) throw ScriptError(line, "too far ahead for its second half");
    return timeMs + afterMs;
}

double parseNumber(std::string_view w, int line, std::string_view what) {
    // std::from_chars for double is not in g++ 12's library for every type; use a stream.
    std::istringstream in{std::string(w)};
    double v = 0;
    in >> v;
    // eof holds only when the number ran to the word's last character: "1.5x" stops at the x and
    // is refused. A value out of range, such as 1e999, fails the stream.
    if (!in || !in.eof() || !std::isfinite(v))
        throw ScriptError(line, "bad " + std::string(what) + " '" + std::string(w) + "'");
    return v;
}

// Buttons count from 1, so zero and negative numbers are refused; the only upper limit here is
// that of int.
int parseButton(std::string_view w, int line) {
    int v = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc{} || end != w.data() + w.size() || v < 1)
        throw ScriptError(line, "bad button number '" + std::string(w) + "'");
    return v;
}

// What is typed goes in hex, so that a blank or a '#' stays inside its line.
constexpr std::size_t kMaxTextBytes = 256;
bool textOfHex(std::string_view hex, std::string& out) { return !hex.empty() && fromHex(hex, out, kMaxTextBytes); }

// `n` counts the time and the command too, so "T tap X Y" is 4. Call it before reading w[2] or
// later, which may not exist.
void expectArgs(const std::vector<std::string_view>& w, std::size_t n, int line, std::string_view usage) {
    if (w.size() != n) throw ScriptError(line, "expected: " + std::string(usage));
}

}  // namespace

// Defined here rather than with the display tree so that the script parser links on its own.
std::string_view touchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began: return "began";
        case TouchPhase::Moved: return "moved";
        case TouchPhase::Ended: return "ended";
    }
    return "began";
}

// A tap or key press was split in two when parsed, so it comes out as its halves (touch began and
// ended, keydown and keyup), and reading them back generates no further halves. %.17g keeps a
// double's exact value. The longest line for the buffer, a touch, takes at most 82 characters: 20
// for the time, 24 for each number and 14 between.
std::string formatCommand(const ScriptCommand& c) {
    char buf[96];
    const long long t = static_cast<long long>(c.timeMs);
    switch (c.kind) {
        case InputKind::Tilt: std::snprintf(buf, sizeof buf, "%lld tilt %.17g", t, c.gravity); break;
        case InputKind::Sensor: std::snprintf(buf, sizeof buf, "%lld sensor %.17g", t, c.gravity); break;
        case InputKind::Stick: std::snprintf(buf, sizeof buf, "%lld stick %.17g", t, c.gravity); break;
        case InputKind::Touch:
            std::snprintf(buf, sizeof buf, "%lld touch %s %.17g %.17g", t, std::string(touchPhaseName(c.phase)).c_str(), c.x, c.y);
            break;
        case InputKind::Suspend: std::snprintf(buf, sizeof buf, "%lld suspend", t); break;
        case InputKind::Resume: std::snprintf(buf, sizeof buf, "%lld resume", t); break;
        case InputKind::Exit: std::snprintf(buf, sizeof buf, "%lld exit", t); break;
        // Names and files of any length go in whole: a fixed buffer would cut them.
        case InputKind::KeyDown: return std::to_string(t) + " keydown " + c.key;
        case InputKind::KeyUp: return std::to_string(t) + " keyup " + c.key;
        case InputKind::Text: return std::to_string(t) + " text " + toHex(c.file);
        // An emptied field needs the "-", since no hex at all would leave the line a word short
        // for the parser.
        case InputKind::FieldText: return std::to_string(t) + " field " + (c.file.empty() ? std::string("-") : toHex(c.file));
        case InputKind::Alert: std::snprintf(buf, sizeof buf, "%lld alert %d", t, c.button); break;
        case InputKind::Screenshot: return std::to_string(t) + " screenshot " + c.file;
        case InputKind::Dump: return std::to_string(t) + " dump " + c.file;
        case InputKind::Check: return std::to_string(t) + " check " + c.file;
        case InputKind::Quit: std::snprintf(buf, sizeof buf, "%lld quit", t); break;
    }
    return buf;
}

std::span<const std::string_view> knownKeys() { return kKeys; }

// Two digits a byte, high half first: '*' (0x2A) gives "2a". The loop variable is unsigned because
// a negative char would index before the digits.
std::string toHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// `out` is left empty on every failure. No digits at all succeed with no bytes, which is why
// textOfHex tests for that itself.
bool fromHex(std::string_view hex, std::string& out, std::size_t maxBytes) {
    out.clear();
    if (hex.size() % 2 != 0 || hex.size() > 2 * maxBytes) return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // Both characters must be used: "4g" reads as 4 but stops at the g, so it fails.
        if (ec != std::errc{} || end != hex.data() + i + 2) {
            out.clear();
            return false;
        }
        out += static_cast<char>(value);
    }
    return true;
}

bool isKnownKey(std::string_view name) { return std::find(kKeys.begin(), kKeys.end(), name) != kKeys.end(); }

void ScriptReader::addLine(std::string_view line) {
    // Counted before anything can return or throw, so blank and comment lines keep their numbers
    // too.
    const int lineNo = ++lineNo_;
    // Cut before the control check, so a comment may hold any byte. A '#' inside a word cuts there
    // as well, so a file name cannot contain one.
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    // A NUL or another control byte would end or garble a file name on its way to the system.
    if (std::any_of(line.begin(), line.end(), [](char ch) {
            // As a signed char, a UTF-8 byte would be negative and pass for a control character.
            const auto byte = static_cast<unsigned char>(ch);
            return (byte < 0x20 && ch != '\t' && ch != '\r') || byte == 0x7f;
        }))
        throw ScriptError(lineNo, "control character in the line");
    const auto w = words(line);
    if (w.empty()) return;
    if (w.size() < 2) throw ScriptError(lineNo, "expected a time and a command");

    ScriptCommand c;
    c.line = lineNo;
    c.timeMs = parseTime(w[0], lineNo);
    // Equal times are allowed and keep the file's order. Only the times written in lines count:
    // after a tap at 100, a line at 120 is fine though the tap ends at 150.
    if (c.timeMs < lastTime_) throw ScriptError(lineNo, "time goes backwards");
    lastTime_ = c.timeMs;
    // touchEndsAt_ is 0 or more only while the touch down is a tap's. After a tap at 100, a line
    // at 149 still finds it down and one at 150 finds it lifted, just as take puts the end before
    // a line of the same time.
    if (touchEndsAt_ >= 0 && touchEndsAt_ <= c.timeMs) {
        touching_ = false;
        touchEndsAt_ = -1;
    }
    const std::string_view cmd = w[1];

    if (cmd == "tilt" || cmd == "sensor") {
        expectArgs(w, 3, lineNo, "T " + std::string(cmd) + " G");
        c.kind = cmd == "tilt" ? InputKind::Tilt : InputKind::Sensor;
        c.gravity = parseNumber(w[2], lineNo, "gravity");
    } else if (cmd == "stick") {
        expectArgs(w, 3, lineNo, "T stick A");
        c.kind = InputKind::Stick;
        c.gravity = parseNumber(w[2], lineNo, "stick axis");
    } else if (cmd == "touch") {
        expectArgs(w, 5, lineNo, "T touch began|moved|ended X Y");
        c.kind = InputKind::Touch;
        if (w[2] == "began") c.phase = TouchPhase::Began;
        else if (w[2] == "moved") c.phase = TouchPhase::Moved;
        else if (w[2] == "ended") c.phase = TouchPhase::Ended;
        else throw ScriptError(lineNo, "unknown touch phase '" + std::string(w[2]) + "'");
        c.x = parseNumber(w[3], lineNo, "x");
        c.y = parseNumber(w[4], lineNo, "y");
        if (c.phase == TouchPhase::Began) {
            if (touching_) throw ScriptError(lineNo, "a touch begins while another is down");
            touching_ = true;
        } else {
            // Moves and ends belong to a touch begun by its own line; a tap brings its own end, so
            // neither may fall inside it.
            if (!touching_) throw ScriptError(lineNo, "no touch is down");
            if (touchEndsAt_ >= 0) throw ScriptError(lineNo, "a touch overlaps a tap");
            if (c.phase == TouchPhase::Ended) touching_ = false;
        }
    } else if (cmd == "tap") {
        expectArgs(w, 4, lineNo, "T tap X Y");
        if (touching_) throw ScriptError(lineNo, "a tap overlaps another touch");
        c.kind = InputKind::Touch;
        c.phase = TouchPhase::Began;
        c.x = parseNumber(w[2], lineNo, "x");
        c.y = parseNumber(w[3], lineNo, "y");
        ScriptCommand end = c;
        end.phase = TouchPhase::Ended;
        // May throw, so it comes before the touch state and the command list change.
        end.timeMs = halfLater(c.timeMs, kTapMs, lineNo);
        touching_ = true;
        touchEndsAt_ = end.timeMs;
        take(std::move(c));
        secondHalves_.push_back(std::move(end));
        return;
    } else if (cmd == "suspend" || cmd == "resume" || cmd == "exit" || cmd == "quit") {
        expectArgs(w, 2, lineNo, "T " + std::string(cmd));
        c.kind = cmd == "suspend" ? InputKind::Suspend
               : cmd == "resume"  ? InputKind::Resume
               : cmd == "exit"    ? InputKind::Exit
                                  : InputKind::Quit;
    } else if (cmd == "key" || cmd == "keydown" || cmd == "keyup") {
        expectArgs(w, 3, lineNo, "T " + std::string(cmd) + " NAME");
        if (!isKnownKey(w[2])) throw ScriptError(lineNo, "unknown key '" + std::string(w[2]) + "'");
        c.key = w[2];
        c.kind = cmd == "keyup" ? InputKind::KeyUp : InputKind::KeyDown;
        // "200 key space" becomes a keydown at 200 and a keyup at 250. Unlike touches, keys have
        // no record of being down, so overlapping presses are accepted.
        if (cmd == "key") {
            ScriptCommand up = c;
            up.kind = InputKind::KeyUp;
            up.timeMs = halfLater(c.timeMs, kKeyPressMs, lineNo);
            take(std::move(c));
            secondHalves_.push_back(std::move(up));
            return;
        }
    } else if (cmd == "text" || cmd == "field") {
        expectArgs(w, 3, lineNo, "T " + std::string(cmd) + " HEX");
        // Both keep the decoded bytes in `file`. "-" is special for a field only: as text it is an
        // odd number of digits and is refused.
        c.kind = cmd == "text" ? InputKind::Text : InputKind::FieldText;
        // "-" is a field emptied.
        if (!(cmd == "field" && w[2] == "-") && !textOfHex(w[2], c.file))
            throw ScriptError(lineNo, "bad text '" + std::string(w[2]) + "' (hex digits expected)");
    } else if (cmd == "alert") {
        expectArgs(w, 3, lineNo, "T alert N");
        c.kind = InputKind::Alert;
        c.button = parseButton(w[2], lineNo);
    } else if (cmd == "check") {
        expectArgs(w, 3, lineNo, "T check HASH");
        // The hash stays text in a single spelling, 16 lower-case digits; capitals are refused.
        if (w[2].size() != 16 || w[2].find_first_not_of("0123456789abcdef") != std::string_view::npos)
            throw ScriptError(lineNo, "bad state hash '" + std::string(w[2]) + "'");
        c.kind = InputKind::Check;
        c.file = w[2];
    } else if (cmd == "screenshot" || cmd == "dump") {
        // A file name is one word: a blank in it makes a fourth word, and the line is refused.
        expectArgs(w, 3, lineNo, "T " + std::string(cmd) + " FILE");
        c.kind = cmd == "dump" ? InputKind::Dump : InputKind::Screenshot;
        c.file = w[2];
    } else {
        throw ScriptError(lineNo, "unknown command '" + std::string(cmd) + "'");
    }
    take(std::move(c));
}

// Given a tap at 100, a keydown at 120 and a line at 160, the list becomes 100, 120, 150 (the
// tap's end), 160.
void ScriptReader::take(ScriptCommand c) {
    // The generated halves (tap ends, key releases) come 50 ms after their lines, so they fall
    // due in the order they were made: each goes in before the first line of a later time,
    // or of the same time that follows it in the file.
    while (!secondHalves_.empty() && secondHalves_.front().timeMs <= c.timeMs) {
        commands_.push_back(std::move(secondHalves_.front()));
        secondHalves_.pop_front();
    }
    commands_.push_back(std::move(c));
}

// The halves left are all later than the last line, and already in order, so they go on the end.
// The list is moved out, so this is called once.
std::vector<ScriptCommand> ScriptReader::finish() {
    for (ScriptCommand& half : secondHalves_) commands_.push_back(std::move(half));
    secondHalves_.clear();
    return std::move(commands_);
}

std::vector<ScriptCommand> parseScript(std::string_view text) {
    ScriptReader reader;
    forEachLine(text, [&reader](std::string_view line) { reader.addLine(line); });
    // Without this, a tap or key on the script's last line would never be released.
    return reader.finish();
}

}  // namespace engine
