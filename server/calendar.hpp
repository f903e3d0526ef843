#pragma once
#include <cstdint>
#include <string>

namespace gemwood::server {

// The service's calendar: days from 00:00 UTC and weeks from Monday 00:00 UTC, counted as
// days since 1970-01-01, so that every server and every player's phone agree on them.

using UnixMs = std::int64_t;  // milliseconds since 1970-01-01 00:00 UTC
using UtcDay = std::int64_t;  // days since 1970-01-01

inline constexpr std::int64_t kMsPerDay = 86'400'000;

// The clock of the machine, read once per request.
UnixMs nowMs();

// The day that `ms` falls in.
UtcDay dayOf(UnixMs ms);

// The Monday that begins the week of `day`.
UtcDay weekStartOf(UtcDay day);

// "YYYY-MM-DD".
std::string dateText(UtcDay day);

// The daily run's numbers: 2026-12-01 is day 1, the day after it day 2, and so on.
std::int64_t dailyNumberOf(UtcDay day);
UtcDay dayOfDaily(std::int64_t daily);

}  // namespace gemwood::server
