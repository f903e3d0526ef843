#pragma once
#include <cstdint>

namespace engine {

// Game time, counted exactly: one unit is 1/30 of a millisecond, so that both a tick
// (1000/30 ms) and a whole millisecond are whole numbers of units. Nothing accumulates
// in floating point, so tick n is always exactly n * 1000/30 ms.
class Time {
public:
    static constexpr std::int64_t kUnitsPerMs = 30;
    static constexpr std::int64_t kUnitsPerTick = 1000;
    static constexpr int kTicksPerSecond = 30;

    constexpr Time() = default;
    static constexpr Time ofTick(std::int64_t tick) { return Time{tick * kUnitsPerTick}; }
    static constexpr Time ofMs(std::int64_t ms) { return Time{ms * kUnitsPerMs}; }
    static constexpr Time ofUnits(std::int64_t units) { return Time{units}; }

    constexpr std::int64_t units() const { return units_; }
    // Whole milliseconds, rounded down (what the trace shows as `t`).
    constexpr std::int64_t wholeMs() const { return units_ / kUnitsPerMs; }
    constexpr double ms() const { return static_cast<double>(units_) / kUnitsPerMs; }
    // The first tick whose time is at or after this time.
    constexpr std::int64_t firstTickAtOrAfter() const {
        return (units_ + kUnitsPerTick - 1) / kUnitsPerTick;
    }

    constexpr Time operator+(Time o) const { return Time{units_ + o.units_}; }
    constexpr Time operator-(Time o) const { return Time{units_ - o.units_}; }
    constexpr auto operator<=>(const Time&) const = default;

private:
    constexpr explicit Time(std::int64_t units) : units_(units) {}
    std::int64_t units_ = 0;
};

// Accelerometer reading k falls due at k * 1000/73 ms.
constexpr int kAccelerometerHz = 73;
constexpr bool accelerometerReadingDue(std::int64_t reading, Time now) {
    // reading * 1000/73 ms <= now, kept in integers: reading * 1000 * 30 <= now.units * 73
    return reading * 1000 * Time::kUnitsPerMs <= now.units() * kAccelerometerHz;
}
constexpr double accelerometerReadingMs(std::int64_t reading) {
    return static_cast<double>(reading) * 1000.0 / kAccelerometerHz;
}

}  // namespace engine
