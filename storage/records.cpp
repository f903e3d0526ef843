#include "storage/records.hpp"

#include <algorithm>

namespace gemwood::storage {

std::int64_t parseRecord(std::string_view text) {
    if (text.empty()) return 0;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        // value <= kMaxRecordValue, so value * 10 stays far inside int64 and cannot overflow.
        value = std::min(value * 10 + (c - '0'), kMaxRecordValue);
    }
    return value;
}

std::string formatRecord(std::int64_t value) {
    return std::to_string(std::clamp<std::int64_t>(value, 0, kMaxRecordValue));
}

}  // namespace gemwood::storage
