#include "engine/motion.hpp"

#include <cmath>

namespace engine {
namespace {

constexpr double kStandardGravity = 9.80665;  // m/s² in one g
// |z| above this (sin 30 degrees, in g) says which way the screen faces.
constexpr double kClearFacingG = 0.5;

}  // namespace

std::optional<MotionSigns> signsShownBy(const MotionSample& sample) {
    const double zG = sample.z / kStandardGravity;
    if (std::abs(zG) < kClearFacingG) return std::nullopt;
    return zG > 0 ? MotionSigns::Push : MotionSigns::Pull;
}

double tiltFromMotion(const MotionSample& sample, int screenAngle, MotionSigns signs) {
    const double toPull = (signs == MotionSigns::Push ? -1.0 : 1.0) / kStandardGravity;
    const double pullX = sample.x * toPull, pullY = sample.y * toPull;
    // The picture's right in the device's axes: (1, 0) upright, (0, -1) a quarter turn
    // anticlockwise, (-1, 0) upside down, (0, 1) a quarter turn clockwise. The reading is
    // the pull towards the picture's left.
    switch (((screenAngle % 360) + 360) % 360) {
        case 90: return pullY;
        case 180: return pullX;
        case 270: return -pullY;
        default: return -pullX;
    }
}

double MotionTilt::reading(const MotionSample& sample, int screenAngle) {
    if (!settled_) {
        if (const auto shown = signsShownBy(sample)) {
            signs_ = *shown;
            settled_ = true;
        }
    }
    return tiltFromMotion(sample, screenAngle, signs_);
}

}  // namespace engine
