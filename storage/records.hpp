#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gemwood::storage {

// Largest record value kept: far beyond any real score, yet sums of a few records cannot
// overflow and the value stays exact as a double.
inline constexpr std::int64_t kMaxRecordValue = 999'999'999'999;

// A record text as a whole number: only decimal digits (leading zeros allowed) give a value,
// capped at kMaxRecordValue; anything else (empty, a sign, spaces, a newline, letters) is 0.
[[nodiscard]] std::int64_t parseRecord(std::string_view text);

// The text a record is stored as: plain decimal digits, the value clamped to
// 0..kMaxRecordValue so that parseRecord reads it back unchanged.
[[nodiscard]] std::string formatRecord(std::int64_t value);

}  // namespace gemwood::storage
