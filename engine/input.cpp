/*
 * Names system events and blends held keys, a stick, a script and a sensor into one tilt reading:
 * the setters store state, and next sums it.
 */
#include "engine/input.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

std::string_view systemEventName(SystemEvent event) {
    switch (event) {
        case SystemEvent::Suspend: return "applicationSuspend";
        case SystemEvent::Resume: return "applicationResume";
        case SystemEvent::Exit: return "applicationExit";
    }
    return "";
}

void TiltSource::setKey(bool right, bool down) {
    (right ? right_ : left_) = down;
}

void TiltSource::setStick(double axis) {
    axis = std::clamp(axis, -1.0, 1.0);
    // At 0.575 the stick gives (0.575 - 0.15) / 0.85 = 0.5; without the rescaling the tilt would
    // jump at the zone's edge.
    const double mag = std::abs(axis);
    // Outside the dead zone the stick ramps from 0 to full tilt.
    stick_ = mag < kStickDeadZone ? 0 : std::copysign((mag - kStickDeadZone) / (1 - kStickDeadZone), axis);
}

TiltEvent TiltSource::next(double dtMs) {
    const double target = (right_ ? -kKeyTiltG : 0) + (left_ ? kKeyTiltG : 0);
    // A 20 ms reading moves the ramp by at most 0.025 g.
    const double maxStep = kKeyTiltG * dtMs / kKeyRampMs;
    ramp_ += std::clamp(target - ramp_, -maxStep, maxStep);
    TiltEvent e;
    e.y = script_ + ramp_ - stick_ * kStickTiltG + sensor_;
    e.z = -1;
    return e;
}

}  // namespace engine
