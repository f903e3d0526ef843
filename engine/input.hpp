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

// Turns what a desktop has into the accelerometer readings a phone would give. Holding
// right tilts the device so that y gravity goes negative (the character moves by x minus
// speed times the reading), ramping to about 0.25 g in about 200 ms and back on release.
// A script's tilt, a controller stick and a real sensor add to it.
class TiltSource {
public:
    static constexpr double kKeyTiltG = 0.25;
    static constexpr double kKeyRampMs = 200;
    static constexpr double kStickTiltG = 0.35;
    static constexpr double kStickDeadZone = 0.15;

    void setScriptGravity(double g) { script_ = g; }
    void setKey(bool right, bool down);
    // The stick's x axis, -1..1.
    void setStick(double axis);
    void setSensor(double yG) { sensor_ = yG; }

    // The reading at the next reading time, `dtMs` after the previous one.
    TiltEvent next(double dtMs);

private:
    double script_ = 0, sensor_ = 0, stick_ = 0;
    bool left_ = false, right_ = false;
    double ramp_ = 0;
};

}  // namespace engine
