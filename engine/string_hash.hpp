#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

namespace engine {

// Hashes strings and string views alike, so a map keyed by std::string can be searched
// with a view (with std::equal_to<>) without making a string.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace engine
