/*
 * Turns clock time into day numbers, and those into weeks, dates and daily run numbers. All but
 * the clock reading is plain arithmetic on a day count, without time zones or state.
 */
#include "server/calendar.hpp"

#include <chrono>
#include <cstdio>

namespace gemwood::server {
namespace {

using namespace std::chrono;

// One day early, so that subtracting it numbers the first daily 1, not 0.
constexpr UtcDay kDayBeforeFirstDaily = sys_days{year{2026} / December / 1}.time_since_epoch().count() - 1;

// Floor division: days before 1970 go to the day before, not toward zero.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

UnixMs nowMs() { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); }

// Millisecond -1 falls in day -1, where plain division would give 0.
UtcDay dayOf(UnixMs ms) { return floorDiv(ms, kMsPerDay); }

UtcDay weekStartOf(UtcDay day) {
    const weekday wd{sys_days{days{day}}};
    // Sunday is 7, so it goes back six days to its own week's Monday. Day 0, a Thursday, gives 0 -
    // 3 = -3.
    return day - static_cast<std::int64_t>(wd.iso_encoding() - 1);  // Monday is 1
}

std::string dateText(UtcDay day) {
    const year_month_day ymd{sys_days{days{day}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return text;
}

std::int64_t dailyNumberOf(UtcDay day) { return day - kDayBeforeFirstDaily; }

UtcDay dayOfDaily(std::int64_t daily) { return daily + kDayBeforeFirstDaily; }

}  // namespace gemwood::server
