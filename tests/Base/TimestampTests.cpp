/*
 * Checks the conversion between seconds since 1970 and ISO text in both directions, including
 * rounding, time zone offsets, values outside the range and malformed dates.
 */
#include "Base/Timestamp.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace lyrelle {
namespace {

constexpr double jan2024 = 1704164645; // 2024-01-02T03:04:05Z

// Rounding carries: .9996 becomes 1,000 ms, hence second 06. Halves go away from zero: -0.0005 s
// rounds to -1 ms, which is written as .999 of the second before 1970.
TEST(Timestamp, IsoWritesUtcWithRoundedMilliseconds) {
    const struct {
        double seconds;
        const char* expected;
    } rows[] = {
        {jan2024 + 0.678, "2024-01-02T03:04:05.678Z"},  {jan2024 + 0.9996, "2024-01-02T03:04:06.000Z"},
        {jan2024 + 0.0005, "2024-01-02T03:04:05.001Z"}, {-0.25, "1969-12-31T23:59:59.750Z"},
        {-0.0005, "1969-12-31T23:59:59.999Z"},          {0, "1970-01-01T00:00:00.000Z"},
        {951782400, "2000-02-29T00:00:00.000Z"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(iso(Timestamp{row.seconds}), row.expected) << row.seconds;
    }
}

// Years stay within 0001 to 9999; NaN, which has no nearer end, becomes the epoch.
TEST(Timestamp, IsoOfValuesOutsideItsRangeIsClampedNotUndefined) {
    EXPECT_EQ(iso(Timestamp{1e300}), "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(iso(Timestamp{-1e300}), "0001-01-01T00:00:00.000Z");
    EXPECT_EQ(iso(Timestamp{std::nan("")}), "1970-01-01T00:00:00.000Z");
}

// Offsets are subtracted: 05:04:05+02:00 and 01:34:05-01:30 both mean 03:04:05 UTC.
TEST(Timestamp, ParseISOAcceptsInternetDateTimes) {
    const struct {
        const char* text;
        double seconds;
    } rows[] = {
        {"2024-01-02T03:04:05.678Z", jan2024 + 0.678}, {"2024-01-02T03:04:05Z", jan2024},
        {"2024-01-02T05:04:05+02:00", jan2024},        {"2024-01-02T01:34:05-01:30", jan2024},
        {"1969-12-31T23:59:59.750Z", -0.25},           {"2024-02-29T00:00:00Z", 1709164800},
    };
    for (const auto& row : rows) {
        const auto parsed = parseISO(row.text);
        ASSERT_TRUE(parsed) << row.text;
        // At this size a double resolves only about a quarter of a microsecond, so fractions are
        // compared with a tolerance.
        EXPECT_NEAR(parsed->secondsSince1970, row.seconds, 1e-6) << row.text;
    }
}

// Calendar faults are refused as well as wrong forms: month 13, hour 24 and 29 February in 2023,
// not a leap year.
TEST(Timestamp, ParseISORefusesOtherForms) {
    for (const char* text :
         {"2024-01-02", "2024-01-02 03:04:05Z", "2024-01-02T03:04:05", "2024-13-02T03:04:05Z",
          "2023-02-29T00:00:00Z", "2024-01-02T24:00:00Z", "2024-01-02T03:04:05.Z", "2024-01-02T03:04:05Zjunk",
          "2024-01-02T03:04:05+0200", "", "x"}) {
        EXPECT_FALSE(parseISO(text)) << text;
    }
}

TEST(Timestamp, ReferenceDateIsTwoThousandAndOne) {
    EXPECT_EQ(iso(Timestamp::fromSecondsSinceReferenceDate(0)), "2001-01-01T00:00:00.000Z");
    // 2001 began 978,307,200 seconds after 1970, which leaves 60.
    EXPECT_DOUBLE_EQ(Timestamp{978307260}.secondsSinceReferenceDate(), 60);
}

} // namespace
} // namespace lyrelle
