/*
 * Checks ContentRange::parse with a table of header values, where each malformed or unsatisfied
 * one must give nullopt instead of a partly filled range.
 */
#include "Server/ContentRange.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

TEST(ContentRange, ReadsOnlyTheSatisfiedByteRangeForm) {
    const struct {
        const char* value;
        std::optional<ContentRange> range;
    } rows[] = {
        {"bytes 0-99/100", ContentRange{0, 99, 100}},
        {"bytes 4000000-9999999/10000000", ContentRange{4'000'000, 9'999'999, 10'000'000}},
        {"bytes 5-5/*", ContentRange{5, 5, std::nullopt}},
        {"bytes 9223372036854775806-9223372036854775806/9223372036854775807",
         ContentRange{9'223'372'036'854'775'806, 9'223'372'036'854'775'806, 9'223'372'036'854'775'807}},
        {"bytes */100", std::nullopt},
        {"bytes 0-100/100", std::nullopt},
        {"bytes 10-9/100", std::nullopt},
        {"bytes -1-9/100", std::nullopt},
        {"bytes +1-9/100", std::nullopt},
        {"bytes 1 -9/100", std::nullopt},
        {"bytes 0-99/", std::nullopt},
        {"bytes 0-99", std::nullopt},
        {"bytes 0/99-100", std::nullopt},
        {"bytes 99999999999999999999-1/100", std::nullopt},
        {"Bytes 0-99/100", ContentRange{0, 99, 100}},
        {"items 0-99/100", std::nullopt},
        {"0-99/100", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ContentRange::parse(row.value), row.range) << row.value;
    }
}

} // namespace
} // namespace lyrelle
