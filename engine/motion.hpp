#pragma once
#include <optional>

namespace engine {

// One reading of a browser's device-motion event: the acceleration including gravity, in
// m/s², along the device's own axes (x to the right of its natural, portrait screen, y to
// its top, z out of the screen).
struct MotionSample {
    double x = 0, y = 0, z = 0;
};

// How a browser signs its readings: as the W3C text has it (a phone lying face up reads
// +9.81 on z, the push that holds it up), or the other way round, as gravity's own pull.
// Browsers differ here.
enum class MotionSigns { Push, Pull };

// The signs a sample shows, if it shows them: a phone held to play faces the player and
// so leans face up, which gives z the push's sign. Nothing when the screen stands within
// 30 degrees of upright, where z says too little.
std::optional<MotionSigns> signsShownBy(const MotionSample& sample);

// The game's tilt reading: gravity's pull, in g, along the axis that points to the left
// of the picture (the device's own y axis when it is turned a quarter anticlockwise, the
// landscape the game was first made for). `screenAngle` is how far the device is turned
// anticlockwise from its natural orientation: 0, 90, 180 or 270 degrees.
double tiltFromMotion(const MotionSample& sample, int screenAngle, MotionSigns signs);

// Turns a browser's motion events into tilt readings. The platform's usual signs hold
// until the first sample that shows them; from then on what that sample showed holds.
class MotionTilt {
public:
    explicit MotionTilt(MotionSigns platformSigns) : signs_(platformSigns) {}
    double reading(const MotionSample& sample, int screenAngle);
    MotionSigns signs() const { return signs_; }

private:
    MotionSigns signs_;
    bool settled_ = false;
};

}  // namespace engine
