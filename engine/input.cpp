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

int tiltSteps(double value) {
    // Beyond 4 g is no reading a player can give: a bad value is held at the edge.
    constexpr double kMaxG = 4;
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::lround(std::clamp(value, -kMaxG, kMaxG) * kTiltStepsPerG));
}

void TiltSource::setKey(bool right, bool down) {
    (right ? state_.right : state_.left) = down;
}

void TiltSource::setStick(double axis) { state_.stickSteps = tiltSteps(std::clamp(axis, -1.0, 1.0)); }

void TiltSource::setSensor(double yG) { state_.sensorSteps = tiltSteps(yG); }

TiltEvent TiltSource::next(double dtMs) {
    TiltState& s = state_;
    const double target = (s.right ? -kKeyTiltG : 0) + (s.left ? kKeyTiltG : 0);
    const double maxStep = kKeyTiltG * dtMs / kKeyRampMs;
    s.ramp += std::clamp(target - s.ramp, -maxStep, maxStep);
    // Outside the dead zone the stick ramps from 0 to full tilt.
    const double axis = fromTiltSteps(s.stickSteps);
    const double mag = std::abs(axis);
    const double stick = mag < kStickDeadZone ? 0 : std::copysign((mag - kStickDeadZone) / (1 - kStickDeadZone), axis);
    TiltEvent e;
    e.y = s.script + s.ramp - stick * kStickTiltG + fromTiltSteps(s.sensorSteps);
    e.z = -1;
    return e;
}

}  // namespace engine
