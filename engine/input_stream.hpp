#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/input.hpp"
#include "engine/script.hpp"

namespace engine {

// The inputs a session gave from one tick on, in a compact form of their own, with the tilt
// source as that tick began: what a replay of one run alone needs. A replay plays them from
// a tick at the same place in its second (readings fall 73 to the second, ticks 30), so that
// every input meets the same readings and timers.
struct InputCapture {
    std::int64_t startTick = 0;
    TiltState tilt;
    std::vector<std::uint8_t> bytes;
    bool overflowed = false;  // more than kMaxCaptureBytes came: the capture is cut short
};

// A capture holds at most this much (about an hour of a phone's steering); what comes after
// is dropped and the capture says so.
inline constexpr std::size_t kMaxCaptureBytes = 192 * 1024;

// Writes the inputs of a session as they are delivered. Its room is made at the first
// begin and kept, so appending allocates nothing.
class InputRecorder {
public:
    // Starts a capture at `startTick`, with the tilt source as that tick begins its inputs.
    void begin(std::int64_t startTick, const TiltState& tilt);
    bool active() const { return active_; }
    // Adds one delivered input (not a check, dump, screenshot or quit), due at `tick`.
    void append(const ScriptCommand& command, std::int64_t tick);
    // Ends the capture and hands it over; an empty one when none is under way.
    InputCapture take();

private:
    void putByte(std::uint8_t byte);
    void putVarint(std::uint64_t value);
    void putDouble(double value);
    void putHeader(std::uint8_t kind, std::int64_t tick, std::int64_t offsetMs);

    InputCapture capture_;
    bool active_ = false;
    std::int64_t lastTick_ = 0;
    int sensorSteps_ = 0, stickSteps_ = 0;
};

// Bytes that are no capture of ours, or a capture that runs past what was allowed.
class InputStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The inputs of a capture as script commands for a replay whose capture starts at
// `startTick` (the capture's own tick, or one a whole number of seconds away), in the order
// they were given. Throws InputStreamError for a malformed capture, a value no device gives,
// or an input later than `maxTicks` after the start.
std::vector<ScriptCommand> decodeInputs(std::span<const std::uint8_t> bytes, const TiltState& start,
                                        std::int64_t startTick, std::int64_t maxTicks);

}  // namespace engine
