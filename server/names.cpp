/*
 * Checks display names, derives the key under which two names count as the same, and builds names
 * from a random number. The functions share only constant data, so they can be called in any
 * order. nameKey does not validate: it folds whatever it is given, one character for one.
 */
#include "server/names.hpp"

#include <array>
#include <cstdint>

namespace gemwood::server {
namespace {

constexpr std::array<std::string_view, 24> kAnimals{
    "Fox",   "Owl",   "Bear",  "Hare", "Wren",  "Lynx",  "Otter", "Badger", "Stoat", "Robin", "Mole",  "Deer",
    "Finch", "Vole",  "Weasel", "Lark", "Crow",  "Heron", "Marten", "Newt",  "Toad",  "Elk",   "Moth",  "Boar",
};

bool allowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_';
}

// Each character's fold, for the letters a board's font draws nearly alike.
char folded(char c) {
    // Lowering comes first so that capitals reach the switch too: 'I' becomes 'i' and then 'l'.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    switch (c) {
    case '0': return 'o';
    case '1':
    case 'i': return 'l';
    default: return c;
    }
}

}  // namespace

std::optional<std::string> nameProblem(std::string_view name) {
    if (name.size() < kMinNameLength || name.size() > kMaxNameLength)
        return "A name has " + std::to_string(kMinNameLength) + " to " + std::to_string(kMaxNameLength) + " characters.";
    for (const char c : name)
        if (!allowed(c)) return std::string("A name has only letters A to Z, digits, spaces, '-' and '_'.");
    // front() and back() need a non-empty name, which the length check ensures.
    if (name.front() == ' ' || name.back() == ' ') return std::string("A name does not begin or end with a space.");
    if (name.find("  ") != std::string_view::npos) return std::string("A name has no two spaces together.");
    return std::nullopt;
}

std::string nameKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (const char c : name) key += folded(c);
    return key;
}

std::string generatedName(std::uint64_t randomValue, int digits) {
    std::uint64_t first = 1;
    for (int i = 1; i < digits; ++i) first *= 10;
    const std::string_view animal = kAnimals[randomValue % kAnimals.size()];
    // The quotient left after picking the animal picks the number: 50 with 4 digits gives index 2,
    // Bear, and 1000 + 2 % 9000 = 1002.
    const std::uint64_t number = first + randomValue / kAnimals.size() % (first * 9);
    return std::string(animal) + " " + std::to_string(number);
}

}  // namespace gemwood::server
