#pragma once
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "server/calendar.hpp"

namespace gemwood::server {

// The daily run: one seed per UTC day, the same for every player and every server, derived
// from a secret so that nobody can know a day's seed before the day begins.

// A daily secret that cannot be had: why, as a sentence for the operator.
class SecretError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the secret comes from, first match wins: `secretFile` when given; else
// `environmentValue` (GEMWOOD_DAILY_SECRET) when not empty; else, for an SQLite database, the
// file `generatedBeside` + ".secret", made with 32 random bytes and mode 0600 at the first
// start; else (PostgreSQL, whose servers must all derive the same seeds) a SecretError. A
// file that others than its owner may read, or a secret under 16 bytes, is refused.
std::string loadDailySecret(const std::filesystem::path& secretFile, const std::string& environmentValue,
                            const std::filesystem::path& generatedBeside);

// How many days before today may still be practised.
inline constexpr std::int64_t kPractisableDays = 7;

class DailySeeds {
public:
    explicit DailySeeds(std::string secret) : secret_(std::move(secret)) {}

    // The seed of daily number `daily`: the first four bytes of HMAC-SHA-256(secret, its date).
    std::uint32_t seedOf(std::int64_t daily) const;

private:
    std::string secret_;
};

}  // namespace gemwood::server
