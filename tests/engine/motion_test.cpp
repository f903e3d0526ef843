// Browsers' motion events as tilt readings: every way a phone can be held in landscape
// and portrait, with either of the browsers' sign conventions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/motion.hpp"

namespace gemwood::testing {
namespace {

using engine::MotionSample;
using engine::MotionSigns;

constexpr double kG = 9.80665;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// What a browser reports for a phone held up to play, leaning back by `leanBack` degrees,
// the picture's right side lowered by `rollRight` degrees, turned `screenAngle` degrees
// anticlockwise from its natural portrait.
MotionSample held(int screenAngle, double leanBack, double rollRight, MotionSigns signs) {
    const double b = radians(leanBack), a = radians(rollRight);
    // Gravity's pull along the picture's right, its top and out of the screen, in g.
    const double right = std::sin(a) * std::cos(b), up = -std::cos(a) * std::cos(b), out = -std::sin(b);
    double x = right, y = up;
    switch (screenAngle) {
        case 90: x = up, y = -right; break;
        case 180: x = -right, y = -up; break;
        case 270: x = -up, y = right; break;
        default: break;
    }
    const double s = signs == MotionSigns::Pull ? kG : -kG;
    return MotionSample{x * s, y * s, out * s};
}

TEST(Motion, LoweringThePicturesRightSideSteersRightHoweverThePhoneIsHeld) {
    for (const int angle : {0, 90, 180, 270}) {
        for (const MotionSigns signs : {MotionSigns::Push, MotionSigns::Pull}) {
            SCOPED_TRACE(::testing::Message() << "angle " << angle << (signs == MotionSigns::Push ? " push" : " pull"));
            // The character moves by x minus speed times the reading: right is negative.
            const double expected = -std::sin(radians(20)) * std::cos(radians(40));
            EXPECT_NEAR(engine::tiltFromMotion(held(angle, 40, 20, signs), angle, signs), expected, 1e-9);
            EXPECT_NEAR(engine::tiltFromMotion(held(angle, 40, -20, signs), angle, signs), -expected, 1e-9);
            EXPECT_NEAR(engine::tiltFromMotion(held(angle, 40, 0, signs), angle, signs), 0, 1e-9);
        }
    }
}

TEST(Motion, TheFirstClearSampleSettlesTheSignsAndAnUprightPhoneKeepsThePlatformsOwn) {
    for (const MotionSigns actual : {MotionSigns::Push, MotionSigns::Pull}) {
        const MotionSigns wrongGuess = actual == MotionSigns::Push ? MotionSigns::Pull : MotionSigns::Push;
        engine::MotionTilt tilt(wrongGuess);
        // Held nearly upright, z tells nothing: the platform's guess stands.
        tilt.reading(held(90, 10, 0, actual), 90);
        EXPECT_EQ(tilt.signs(), wrongGuess);
        // Leaning back as players do, the screen faces up and shows the signs.
        EXPECT_LT(tilt.reading(held(90, 45, 15, actual), 90), 0);
        EXPECT_EQ(tilt.signs(), actual);
        // Settled: a moment face down (lying on a bed, say) does not flip the steering.
        tilt.reading(held(90, 170, 0, actual), 90);
        EXPECT_EQ(tilt.signs(), actual);
        EXPECT_LT(tilt.reading(held(270, 30, 15, actual), 270), 0);
    }
}

}  // namespace
}  // namespace gemwood::testing
