/*
 * Checks how record text becomes a number and back, and that the catalog's file names can be used.
 * Text that is not wholly ASCII digits parses to zero and large numbers stop at kMaxRecordValue;
 * formatting clamps to the same range, so an in-range value survives the round trip.
 */
#include "storage/records.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "storage/catalog.hpp"
#include "storage/value_files.hpp"

namespace gemwood::storage {
namespace {

TEST(ParseRecord, OnlyPlainDecimalDigitsGiveAValue) {
    struct Case {
        std::string text;
        std::int64_t value;
    };
    // The NUL case passes its length, 3, since a bare literal would end at the NUL and arrive as
    // the valid text "1".
    const std::vector<Case> cases{
        {"0", 0},
        {"42", 42},
        {"007", 7},
        {"999999999999", kMaxRecordValue},
        {"1000000000000", kMaxRecordValue},
        {"99999999999999999999999999999999", kMaxRecordValue},  // past int64: saturates
        {"", 0},
        {"-5", 0},
        {"+5", 0},
        {" 5", 0},
        {"5 ", 0},
        {"5\n", 0},
        {"12a", 0},
        {"0x10", 0},
        {"1.5", 0},
        {"1e3", 0},
        {"99999999999999999999x", 0},  // a bad byte after the cap still spoils it
        {std::string("1\0" "2", 3), 0},
        {"\xd9\xa3", 0},  // a non-ASCII digit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseRecord(c.text), c.value) << ::testing::PrintToString(c.text);
    }
}

TEST(FormatRecord, WritesPlainDecimalThatParsesBack) {
    EXPECT_EQ(formatRecord(0), "0");
    EXPECT_EQ(formatRecord(1234), "1234");
    EXPECT_EQ(formatRecord(-1), "0");
    EXPECT_EQ(formatRecord(std::numeric_limits<std::int64_t>::max()), "999999999999");
    // Both ends of the range are included, as clamping would show there first.
    for (const std::int64_t value : {std::int64_t{0}, std::int64_t{7}, std::int64_t{90210},
                                     kMaxRecordValue}) {
        EXPECT_EQ(parseRecord(formatRecord(value)), value);
    }
}

TEST(Catalog, RecordNamesStayReadable) {
    EXPECT_EQ(kEasyRecords.bestScore, "TpjixLATIZ.data");
    EXPECT_EQ(kSharedRecords.unlockedItems, "nxMzUBnOeN.data");
}

TEST(Catalog, EveryFileNameIsUsableAndDistinct) {
    std::set<std::string_view> seen;
    // Two values sharing a name would overwrite each other's file.
    for (const std::string_view name : kAllValueFiles) {
        EXPECT_TRUE(isValidValueFileName(name)) << name;
        EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
    }
}

}  // namespace
}  // namespace gemwood::storage
