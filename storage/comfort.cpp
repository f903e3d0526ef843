#include "storage/comfort.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "storage/catalog.hpp"

namespace gemwood::storage {
namespace {

constexpr double kMaxNeutralG = 1.0;  // a device on its edge; beyond is no reading

bool yes(std::string_view text) { return text == "yes"; }

}  // namespace

std::string formatNeutralTilt(double g) {
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", std::clamp(g, -kMaxNeutralG, kMaxNeutralG));
    return text;
}

double parseNeutralTilt(std::string_view text) {
    // Only what formatNeutralTilt writes: an optional minus, digits, a point and digits.
    if (text.empty() || text.size() > 12 || text.find_first_not_of("-0123456789.") != std::string_view::npos ||
        text.find('-', 1) != std::string_view::npos)
        return 0;
    const std::string copy(text);  // strtod wants it terminated; the game never sets a locale
    char* end = nullptr;
    const double g = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(g) || std::abs(g) > kMaxNeutralG) return 0;
    // To the thousandth its stored form keeps, so that the form gives this very value back.
    return std::round(g * 1000) / 1000;
}

std::string formatVolume(double volume) {
    // Rounded, not truncated: 0.29 * 100 falls just below 29 in binary and would otherwise be
    // stored as "28%".
    return std::to_string(std::lround(std::clamp(volume, 0.0, 1.0) * 100)) + "%";
}

bool parseVolume(std::string_view text, double& volume) {
    if (text.size() < 2 || text.back() != '%') return false;
    int percent = 0;
    const char* end = text.data() + text.size() - 1;
    const auto [stop, ec] = std::from_chars(text.data(), end, percent);
    if (ec != std::errc{} || stop != end || percent < 0 || percent > 100) return false;
    volume = percent / 100.0;
    return true;
}

Comfort loadComfort(ValueFiles& values) {
    Comfort c;
    c.neutralTiltG = parseNeutralTilt(values.readIfPresent(kCalibrationFile));
    const std::string zone = values.readIfPresent(kDeadZoneFile);
    // An unknown word matches no row and leaves index 0, "off".
    for (std::size_t i = 0; i < kDeadZones.size(); ++i)
        if (kDeadZones[i].stored == zone) c.deadZone = i;
    c.musicVolumeSet = parseVolume(values.readIfPresent(kMusicVolumeFile), c.musicVolume);
    c.effectsVolumeSet = parseVolume(values.readIfPresent(kEffectsVolumeFile), c.effectsVolume);
    c.reduceFlashes = yes(values.readIfPresent(kReduceFlashesFile));
    c.resumeCountdown = yes(values.readIfPresent(kCountdownFile));
    return c;
}

double steeringTilt(const Comfort& comfort, double readingG) {
    const double lean = readingG - comfort.neutralTiltG;
    const double zone = kDeadZones[comfort.deadZone].widthG;
    if (zone <= 0) return lean;
    // With neutral -0.25 and the small zone of 0.03, a reading of -0.20 leans 0.05 and steers
    // 0.02, while -0.23 gives 0.
    if (std::abs(lean) <= zone) return 0;
    // The zone is taken off the lean, so steering grows smoothly from its edge.
    return lean > 0 ? lean - zone : lean + zone;
}

}  // namespace gemwood::storage
