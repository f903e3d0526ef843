/*
 * Packs the inputs of a run into a compact byte stream while it is played, and turns such a stream
 * back into timed script commands. The recorder goes from begin through append to take; each
 * record holds the ticks since the record before, then a change or a value. decodeInputs has to be
 * given the start tick and tilt that begin was given, because ticks and sensor and stick steps are
 * stored as differences from them. Writer and reader share the record layout below, so a change to
 * one needs the matching change in the other. A stream that breaks a rule makes the decoder throw,
 * so no partial run is returned.
 */
#include "engine/input_stream.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

// Each input is one record. The commonest, a sensor step within 8 of the last one taken
// 1 to 8 ticks after the record before, is a single byte below 0x80:
//   0ggg dddd        g + 1 ticks later, a step change of the zigzag d
// Every other record begins with a byte from 0x80:
//   1kkk fggg        k the kind below, f an offset byte follows, g ticks later (7: a
//                    varint of the ticks follows)
// then the offset (whole ms before the tick's own, when the input came between ticks), then
// what the kind holds.
enum Kind : std::uint8_t { kSensor, kStick, kTilt, kKeyDown, kKeyUp, kTouch, kSystem, kAlert };
constexpr std::uint8_t kLongForm = 0x80;
// Gaps 0 to 6 sit in the header's three bits. From 7 on the varint holds the whole gap, not what
// exceeds 7.
constexpr std::int64_t kInlineGapLimit = 7;
// Three bits hold the gap less one, hence 1 to 8. A second input in the same tick (gap 0) needs
// the long form.
constexpr int kShortGapLimit = 8;
constexpr int kShortStepLimit = 8;  // steps -8..7

// What the decoder accepts: the ranges a device or a script can give.
constexpr int kMaxSensorSteps = 4 * kTiltStepsPerG;
// An axis of -1 to 1 comes to -200 to 200 steps.
constexpr int kMaxStickSteps = kTiltStepsPerG;
constexpr double kMaxTiltG = 4;
constexpr double kMaxTouchUnits = 100000;
constexpr std::uint64_t kMaxAlertButton = 64;

// Folds the sign into the lowest bit so that small changes of either sign stay small: 0, -1, 1, -2
// become 0, 1, 2, 3. Steps -8 to 7 become 0 to 15 and so fit the short form's four bits.
std::uint64_t zigzag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
// The inverse: an odd code flips all the bits of its half. 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0
// = 2.
std::int64_t unzigzag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// The tick in which an input of this time falls due: a time between two ticks belongs to the later
// one.
std::int64_t tickOf(std::int64_t timeMs) { return Time::ofMs(timeMs).firstTickAtOrAfter(); }

// These codes are part of the stored format; decodeInputs maps them back by the same numbers.
std::uint8_t systemCode(InputKind kind) {
    return kind == InputKind::Suspend ? 0 : kind == InputKind::Resume ? 1 : 2;
}

// A cursor over bytes it does not own, so they must outlive it. Each read goes through byte(),
// which is why a stream cut off inside a record throws instead of reading past the end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool done() const { return at_ >= bytes_.size(); }
    std::uint8_t byte() {
        if (done()) throw InputStreamError("a run's inputs end inside a record");
        return bytes_[at_++];
    }
    // Seven bits a byte, lowest first, with the top bit set while more follow: 0xAC 0x02 gives 44
    // + (2 << 7) = 300. Five bytes are the limit, which keeps the shift below 35 and the value
    // below 2^35.
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t b = byte();
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return v;
        }
        throw InputStreamError("a number in a run's inputs is too long");
    }
    double real() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(byte()) << (8 * i);
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// `what` completes the message's sentence, so it is worded as the thing the inputs hold.
void requireRange(bool inRange, const char* what) {
    if (!inRange) throw InputStreamError(std::string("a run's inputs hold ") + what);
}

}  // namespace

// Must come before any append. The held steps start from the tilt source's own, so the first
// change is measured from what a replay restores. Calling it during a capture drops what was taken
// so far.
void InputRecorder::begin(std::int64_t startTick, const TiltState& tilt) {
    capture_.bytes.clear();
    // Takes all the room up front, so that no input during play makes the buffer grow.
    capture_.bytes.reserve(kMaxCaptureBytes);
    capture_.startTick = startTick;
    capture_.tilt = tilt;
    capture_.overflowed = false;
    lastTick_ = startTick;
    sensorSteps_ = tilt.sensorSteps;
    stickSteps_ = tilt.stickSteps;
    active_ = true;
}

// Once the buffer is full the rest of the record is dropped too, so an overflowed capture may end
// inside a record; the flag tells its receiver.
void InputRecorder::putByte(std::uint8_t byte) {
    if (capture_.bytes.size() >= kMaxCaptureBytes) {
        capture_.overflowed = true;
        return;
    }
    capture_.bytes.push_back(byte);
}

void InputRecorder::putVarint(std::uint64_t value) {
    while (value >= 0x80) {
        putByte(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    putByte(static_cast<std::uint8_t>(value));
}

// Stores the exact bits, lowest byte first, so a replay gets the very value that was played, with
// no rounding.
void InputRecorder::putDouble(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) putByte(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Starts a long record; `tick` must not be before the last record's. A touch (kind 5) 3 ticks on
// is the single byte 0xD3; 20 ticks on and 5 ms early it is 0xDF 0x14 0x05. The varint comes
// before the offset, the order in which the decoder reads them.
void InputRecorder::putHeader(std::uint8_t kind, std::int64_t tick, std::int64_t offsetMs) {
    const std::int64_t gap = tick - lastTick_;
    lastTick_ = tick;
    const std::uint8_t inlineGap = static_cast<std::uint8_t>(std::min(gap, kInlineGapLimit));
    putByte(static_cast<std::uint8_t>(kLongForm | (kind << 4) | (offsetMs > 0 ? 0x08 : 0) | inlineGap));
    if (inlineGap == kInlineGapLimit) putVarint(static_cast<std::uint64_t>(gap));
    if (offsetMs > 0) putByte(static_cast<std::uint8_t>(offsetMs));
}

void InputRecorder::append(const ScriptCommand& c, std::int64_t tick) {
    // After an overflow nothing more is written, since later records would follow a cut one.
    if (!active_ || capture_.overflowed) return;
    // How long before its tick's own time the input came; 0 when it fell exactly on the tick.
    const std::int64_t offsetMs = Time::ofTick(tick).wholeMs() - c.timeMs;
    switch (c.kind) {
        case InputKind::Sensor:
        case InputKind::Stick: {
            int& held = c.kind == InputKind::Sensor ? sensorSteps_ : stickSteps_;
            const int steps = c.kind == InputKind::Sensor ? tiltSteps(c.gravity) : tiltSteps(std::clamp(c.gravity, -1.0, 1.0));
            const int delta = steps - held;
            // lastTick_ stays as it is here, so the next record's gap still counts from the last
            // one written.
            if (delta == 0) return;  // it changes nothing the source holds
            held = steps;
            const std::int64_t gap = tick - lastTick_;
            if (c.kind == InputKind::Sensor && offsetMs == 0 && gap >= 1 && gap <= kShortGapLimit &&
                delta >= -kShortStepLimit && delta < kShortStepLimit) {
                lastTick_ = tick;
                // A change of -2 after 3 ticks is (2 << 4) | 3 = 0x23. The gap part is at most 7,
                // which leaves the top bit clear and marks the short form.
                putByte(static_cast<std::uint8_t>(((gap - 1) << 4) | zigzag(delta)));
                return;
            }
            putHeader(c.kind == InputKind::Sensor ? kSensor : kStick, tick, offsetMs);
            putVarint(zigzag(delta));
            return;
        }
        case InputKind::Tilt:
            putHeader(kTilt, tick, offsetMs);
            putDouble(c.gravity);
            return;
        case InputKind::KeyDown:
        case InputKind::KeyUp: {
            const auto keys = knownKeys();
            const auto at = std::find(keys.begin(), keys.end(), c.key);
            // Leaves before the header is written, so an unlisted key leaves neither half a record
            // nor a moved lastTick_.
            if (at == keys.end()) return;
            putHeader(c.kind == InputKind::KeyDown ? kKeyDown : kKeyUp, tick, offsetMs);
            // The key is stored as its place in knownKeys(), so reordering that list changes what
            // stored streams mean.
            putByte(static_cast<std::uint8_t>(at - keys.begin()));
            return;
        }
        case InputKind::Touch:
            putHeader(kTouch, tick, offsetMs);
            putByte(static_cast<std::uint8_t>(c.phase));
            putDouble(c.x);
            putDouble(c.y);
            return;
        case InputKind::Suspend:
        case InputKind::Resume:
        case InputKind::Exit:
            putHeader(kSystem, tick, offsetMs);
            putByte(systemCode(c.kind));
            return;
        case InputKind::Alert:
            putHeader(kAlert, tick, offsetMs);
            putVarint(static_cast<std::uint64_t>(std::max(c.button, 0)));
            return;
        case InputKind::Text:  // typed only on the menus, never in a run
        case InputKind::FieldText:
        case InputKind::Screenshot:
        case InputKind::Dump:
        case InputKind::Check:
        case InputKind::Quit: return;  // what a session writes or ends with is no input
    }
}

// Ends the capture; without one under way the result is empty. Another begin is needed before
// append records again.
InputCapture InputRecorder::take() {
    if (!active_) return {};
    active_ = false;
    InputCapture out = capture_;  // a copy: the room stays for the next capture
    capture_.bytes.clear();
    return out;
}

std::vector<ScriptCommand> decodeInputs(std::span<const std::uint8_t> bytes, const TiltState& start,
                                        std::int64_t startTick, std::int64_t maxTicks) {
    std::vector<ScriptCommand> out;
    Reader in(bytes);
    std::int64_t tick = startTick;
    std::int64_t lastMs = 0;
    int sensor = start.sensorSteps, stick = start.stickSteps;
    // No finger is down at the start, so the first touch has to be a Began.
    bool touching = false;
    while (!in.done()) {
        const std::uint8_t head = in.byte();
        ScriptCommand c;
        std::int64_t offsetMs = 0;
        Kind kind = kSensor;
        if (head < kLongForm) {
            tick += ((head >> 4) & 7) + 1;
            sensor += static_cast<int>(unzigzag(head & 15));
        } else {
            // Three bits give 0 to 7, and each of these is a Kind.
            kind = static_cast<Kind>((head >> 4) & 7);
            std::int64_t gap = head & 7;
            if (gap == kInlineGapLimit) {
                const std::uint64_t longGap = in.varint();
                // Below 7 the gap belongs in the header, so a smaller number here is refused.
                requireRange(longGap >= kInlineGapLimit && longGap <= static_cast<std::uint64_t>(maxTicks),
                             "a gap no run has");
                gap = static_cast<std::int64_t>(longGap);
            }
            tick += gap;
            if (head & 0x08) {
                offsetMs = in.byte();
                requireRange(offsetMs > 0 && offsetMs <= 33, "an input between ticks at no such time");
            }
        }
        requireRange(tick - startTick <= maxTicks, "an input after the run's end");
        c.timeMs = Time::ofTick(tick).wholeMs() - offsetMs;
        // The input must fall due in its own tick, and after the one before it.
        requireRange(tickOf(c.timeMs) == tick && c.timeMs >= lastMs, "inputs out of time order");
        lastMs = c.timeMs;
        if (head >= kLongForm) {
            switch (kind) {
                // A change can at most span from one end of the range to the other, 1600 steps.
                // The clamp comes before the cast because a varint may exceed an int; the sum is
                // checked against the real range further down.
                case kSensor: sensor += static_cast<int>(std::clamp<std::int64_t>(unzigzag(in.varint()), -2 * kMaxSensorSteps, 2 * kMaxSensorSteps)); break;
                case kStick: stick += static_cast<int>(std::clamp<std::int64_t>(unzigzag(in.varint()), -2 * kMaxStickSteps, 2 * kMaxStickSteps)); break;
                case kTilt:
                    c.kind = InputKind::Tilt;
                    c.gravity = in.real();
                    requireRange(std::isfinite(c.gravity) && std::abs(c.gravity) <= kMaxTiltG, "a tilt no device gives");
                    break;
                case kKeyDown:
                case kKeyUp: {
                    const std::uint8_t key = in.byte();
                    // Checked before the number is used as an index into the list.
                    requireRange(key < knownKeys().size(), "an unknown key");
                    c.kind = kind == kKeyDown ? InputKind::KeyDown : InputKind::KeyUp;
                    c.key = std::string(knownKeys()[key]);
                    break;
                }
                case kTouch: {
                    const std::uint8_t phase = in.byte();
                    requireRange(phase <= static_cast<std::uint8_t>(TouchPhase::Ended), "an unknown touch phase");
                    c.kind = InputKind::Touch;
                    c.phase = static_cast<TouchPhase>(phase);
                    c.x = in.real();
                    c.y = in.real();
                    requireRange(std::isfinite(c.x) && std::isfinite(c.y) && std::abs(c.x) <= kMaxTouchUnits &&
                                     std::abs(c.y) <= kMaxTouchUnits,
                                 "a touch off any screen");
                    // One finger: it goes down, moves and comes up, in that order.
                    requireRange(c.phase == TouchPhase::Began ? !touching : touching, "a touch without its finger");
                    touching = c.phase != TouchPhase::Ended;
                    break;
                }
                case kSystem: {
                    const std::uint8_t code = in.byte();
                    requireRange(code <= 2, "an unknown system event");
                    c.kind = code == 0 ? InputKind::Suspend : code == 1 ? InputKind::Resume : InputKind::Exit;
                    break;
                }
                case kAlert: {
                    const std::uint64_t button = in.varint();
                    requireRange(button >= 1 && button <= kMaxAlertButton, "an alert button no alert has");
                    c.kind = InputKind::Alert;
                    c.button = static_cast<int>(button);
                    break;
                }
            }
        }
        // The sum, not the change, is what must lie in range. Short records and long sensor
        // records meet here, and the command gets the absolute reading in g: 50 steps give 0.25.
        if (head < kLongForm || kind == kSensor) {
            requireRange(std::abs(sensor) <= kMaxSensorSteps, "a sensor reading no device gives");
            c.kind = InputKind::Sensor;
            c.gravity = fromTiltSteps(sensor);
        } else if (kind == kStick) {
            requireRange(std::abs(stick) <= kMaxStickSteps, "a stick past its travel");
            c.kind = InputKind::Stick;
            c.gravity = fromTiltSteps(stick);
        }
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace engine
