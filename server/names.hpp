#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gemwood::server {

// Players' display names: 3 to 16 characters of ASCII letters, digits, space, '-' and '_',
// with no space at either end and no two together. Nothing else passes, so no control,
// bidirectional, invisible or look-alike letter from another script can reach a board.

inline constexpr std::size_t kMinNameLength = 3;
inline constexpr std::size_t kMaxNameLength = 16;

// Why `name` cannot be a name, as a sentence for the player; nothing when it can.
std::optional<std::string> nameProblem(std::string_view name);

// What two names must not share: the name in lower case with the letters that look alike
// on a board folded together (0 and o; 1, i and l), so that "Fox" and "F0X" are one name.
std::string nameKey(std::string_view name);

// A name for a player who has not chosen one, such as "Fox 4821" (`digits` 4), from
// `randomValue`. Every one passes nameProblem for 1 to 6 digits.
std::string generatedName(std::uint64_t randomValue, int digits);

}  // namespace gemwood::server
