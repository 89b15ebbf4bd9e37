/*
 * Checks the byte-range set in two ways: fixed tables with hand-worked results, and random inserts
 * compared with a plain bitmap. Ranges are half-open, so {0, 10} covers bytes 0 to 9 and meets
 * {10, 20} without a gap. The tables pin down merging, queries and the conversion to and from
 * number pairs, while the random run rebuilds the expected ranges from the bitmap after each
 * insert.
 */
#include "Audio/ByteRangeSet.hpp"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace lyrelle {
namespace {

using Range = ByteRangeSet::Range;

// Goes through insert one range at a time, so the query tests start from a set built the ordinary
// way.
ByteRangeSet setOf(std::initializer_list<Range> ranges) {
    ByteRangeSet set;
    for (const auto& range : ranges) {
        set.insert(range.lower, range.upper);
    }
    return set;
}

TEST(ByteRangeSet, InsertMergesOverlapAndContact) {
    const struct {
        const char* name;
        std::vector<Range> inserts;
        std::vector<Range> expected;
    } rows[] = {
        {"touching ranges merge", {{0, 10}, {10, 20}}, {{0, 20}}},
        {"empty insert changes nothing", {{0, 10}, {5, 5}, {30, 30}}, {{0, 10}}},
        {"wide range swallows several", {{10, 20}, {30, 40}, {0, 100}}, {{0, 100}}},
        {"disjoint stay sorted", {{30, 40}, {0, 10}, {15, 20}}, {{0, 10}, {15, 20}, {30, 40}}},
        {"bridge joins neighbours", {{0, 10}, {20, 30}, {10, 20}}, {{0, 30}}},
        {"overlap on the left", {{10, 20}, {5, 12}}, {{5, 20}}},
        {"overlap on the right", {{10, 20}, {18, 25}, {40, 50}}, {{10, 25}, {40, 50}}},
        {"inside changes nothing", {{0, 100}, {10, 20}}, {{0, 100}}},
    };
    for (const auto& row : rows) {
        ByteRangeSet set;
        for (const auto& range : row.inserts) {
            set.insert(range.lower, range.upper);
        }
        EXPECT_EQ(set.ranges(), row.expected) << row.name;
    }
}

TEST(ByteRangeSet, Queries) {
    const auto two = setOf({{0, 10}, {20, 30}});
    EXPECT_EQ(setOf({{0, 10}}).contiguous(10), 0); // upper bounds are exclusive
    EXPECT_EQ(setOf({{0, 20}}).contiguous(10), 10);
    EXPECT_EQ(two.contiguous(25), 5);
    EXPECT_EQ(two.contiguous(15), 0);

    // The search starts inside {0, 10} and stops at its exclusive end, 10. A start that is itself
    // uncovered, such as 12, is returned unchanged.
    EXPECT_EQ(two.firstMissing(0, 100), 10);
    EXPECT_EQ(setOf({{0, 100}}).firstMissing(0, 100), std::nullopt);
    EXPECT_EQ(two.firstMissing(25, 100), 30);
    EXPECT_EQ(two.firstMissing(12, 100), 12);
    // The limit is exclusive too: byte 30 is missing, but it lies outside the span 20 to 30.
    EXPECT_EQ(two.firstMissing(20, 30), std::nullopt);

    EXPECT_EQ(two.holeEnd(10, 100), 20);
    // The hole really ends at 20, so the limit of 15 cuts it short. From 25 no later range begins,
    // and the result is the limit itself.
    EXPECT_EQ(two.holeEnd(10, 15), 15);
    EXPECT_EQ(two.holeEnd(25, 100), 100);

    EXPECT_EQ(two.total(), 20);
    EXPECT_EQ(two.pairs(), (std::vector<std::vector<std::int64_t>>{{0, 10}, {20, 30}}));
}

TEST(ByteRangeSet, FromPairsDropsMalformedPairs) {
    // Dropped are the single number, the reversed pair and the triple; the good pairs around them
    // must survive.
    const auto set = ByteRangeSet::fromPairs({{0, 10}, {5}, {20, 10}, {30, 40, 50}, {40, 60}});
    EXPECT_EQ(set.ranges(), (std::vector<Range>{{0, 10}, {40, 60}}));
    EXPECT_EQ(ByteRangeSet::fromPairs(set.pairs()), set);
}

// Random inserts against a bitmap: catches the off-by-one merges that the examples miss.
TEST(ByteRangeSet, MatchesABitmapModel) {
    constexpr int size = 300;
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        ByteRangeSet set;
        std::vector<bool> bitmap(size, false);
        for (int op = 0; op < 200; ++op) {
            const int lower = int(random() % size);
            // The length is 0 to 24, so empty inserts occur as well, and the cap keeps the bitmap
            // index below size.
            const int upper = std::min(size, lower + int(random() % 25));
            set.insert(lower, upper);
            for (int i = lower; i < upper; ++i) {
                bitmap[std::size_t(i)] = true;
            }
            std::vector<Range> expected;
            for (int i = 0; i < size; ++i) {
                // A set bit opens a new range unless the last one ends exactly at i. Bits 3, 4 and
                // 6 give {3, 5} and {6, 7}.
                if (bitmap[std::size_t(i)] && (expected.empty() || expected.back().upper != i)) {
                    expected.push_back({i, i + 1});
                } else if (bitmap[std::size_t(i)]) {
                    expected.back().upper = i + 1;
                }
            }
            ASSERT_EQ(set.ranges(), expected) << "round " << round << " op " << op;
            const int probe = int(random() % size);
            int run = 0;
            while (probe + run < size && bitmap[std::size_t(probe + run)]) {
                ++run;
            }
            ASSERT_EQ(set.contiguous(probe), run);
            int missing = probe;
            while (missing < size && bitmap[std::size_t(missing)]) {
                ++missing;
            }
            // The model's scan reaching size means nothing is missing, which the set reports as
            // nullopt.
            ASSERT_EQ(set.firstMissing(probe, size),
                      missing < size ? std::optional<std::int64_t>(missing) : std::nullopt);
        }
    }
}

} // namespace
} // namespace lyrelle
