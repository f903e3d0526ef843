#pragma once

#include <array>
#include <string>
#include <string_view>

#include "storage/value_files.hpp"

namespace gemwood::storage {

// How far a reading may lean from neutral before it steers, by the dead zone's stored word.
struct DeadZoneRow {
    std::string_view stored;
    std::string_view label;
    double widthG;  // readings within this many g of neutral steer straight
};
inline constexpr std::array kDeadZones{
    DeadZoneRow{"off", "Off", 0.0},
    DeadZoneRow{"small", "Small", 0.03},
    DeadZoneRow{"large", "Large", 0.08},
};

// The second options panel's settings. Each lives in its own value file, which exists only
// once the player has changed it; a missing or unreadable file keeps the default, and the
// defaults play exactly as the game always has.
struct Comfort {
    double neutralTiltG = 0;      // the reading that steers straight
    std::size_t deadZone = 0;     // row of kDeadZones
    double musicVolume = 1;       // 0..1, a factor on the game's own music level
    double effectsVolume = 1;     // 0..1, the level of every sound effect
    bool musicVolumeSet = false;  // the files exist: the levels are applied
    bool effectsVolumeSet = false;
    bool reduceFlashes = false;   // flashes become a soft edge glow at a third of their alpha
    bool resumeCountdown = false; // a paused run resumes after 3-2-1
};

// Reads the six files without creating any.
[[nodiscard]] Comfort loadComfort(ValueFiles& values);

// Stored forms. A neutral reading is a signed decimal in g with three places ("-0.250"),
// kept within -1..1; a volume is a whole percent with its sign ("40%").
[[nodiscard]] std::string formatNeutralTilt(double g);
[[nodiscard]] double parseNeutralTilt(std::string_view text);
[[nodiscard]] std::string formatVolume(double volume);
// False (and `volume` untouched) when the text is no volume.
[[nodiscard]] bool parseVolume(std::string_view text, double& volume);

// A tilt reading as the player steers with it: leaning from neutral, less the dead zone.
// A reading equal to the neutral one is 0; with the defaults it is the reading itself.
[[nodiscard]] double steeringTilt(const Comfort& comfort, double readingG);

}  // namespace gemwood::storage
