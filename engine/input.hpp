#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/time.hpp"

namespace engine {

// One accelerometer reading, in g, along the device's own axes.
struct TiltEvent {
    double x = 0, y = 0, z = 0;
};

enum class SystemEvent { Suspend, Resume, Exit };
// "applicationSuspend", "applicationResume", "applicationExit".
std::string_view systemEventName(SystemEvent event);

struct KeyEvent {
    std::string_view key;  // one of the script's key names
    bool down = false;
};

// Characters typed into the text field the game has open (UTF-8), as the platform's own
// keyboard gives them: a desktop's keys, a phone's, or the page's own text field.
struct TextEvent {
    std::string_view text;
    bool whole = false;  // the field now holds exactly this (a browser's own field was edited)
};

// Tilt from a sensor or a controller's stick arrives in whole steps of 1/200 g (a stick's
// axis in 1/200ths of its travel), whatever the device gives: a run's inputs then take a
// byte or two a change, and 5 mg is far finer than a hand holds a phone.
inline constexpr int kTiltStepsPerG = 200;
// The step nearest `value` (g, or a stick's axis), within what a reading can hold.
int tiltSteps(double value);
constexpr double fromTiltSteps(int steps) { return static_cast<double>(steps) / kTiltStepsPerG; }
// A phone's sensor trembles by a few mg from reading to reading: the held step changes
// only once a reading strays this far from it, so a phone held still sends nothing.
inline constexpr double kSensorHysteresisSteps = 1.0;

// Everything a TiltSource holds, so that a replay can start where a session was.
struct TiltState {
    double script = 0;     // g, from a script's tilt lines
    int sensorSteps = 0;   // a real or simulated sensor's reading
    int stickSteps = 0;    // a controller's stick, its axis in steps
    bool left = false, right = false;  // the steering keys held
    double ramp = 0;       // the keys' tilt, g, on its way to where they point
    bool operator==(const TiltState&) const = default;
};

// Turns what a desktop has into the accelerometer readings a phone would give. Holding
// right tilts the device so that y gravity goes negative (the character moves by x minus
// speed times the reading), ramping to about 0.25 g in about 200 ms and back on release.
// A script's tilt, a controller stick and a sensor add to it.
class TiltSource {
public:
    static constexpr double kKeyTiltG = 0.25;
    static constexpr double kKeyRampMs = 200;
    static constexpr double kStickTiltG = 0.35;
    static constexpr double kStickDeadZone = 0.15;

    void setScriptGravity(double g) { state_.script = g; }
    void setKey(bool right, bool down);
    // The stick's x axis, -1..1, taken to the nearest step.
    void setStick(double axis);
    // The sensor's y gravity in g, taken to the nearest step.
    void setSensor(double yG);

    // The reading at the next reading time, `dtMs` after the previous one.
    TiltEvent next(double dtMs);

    const TiltState& state() const { return state_; }
    void restore(const TiltState& state) { state_ = state; }

private:
    TiltState state_;
};

}  // namespace engine
