/*
 * Checks three small helpers: fresh identifiers, identifiers made fit for file names, and a clock
 * that tests move by hand.
 */
#include "Base/Clock.hpp"
#include "Base/FileSafeId.hpp"
#include "Base/Uuid.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace lyrelle {
namespace {

TEST(Uuid, IsVersionFourLowerCaseAndFresh) {
    // The fixed 4 is the version; the first digit of the fourth group, 8 to b, marks the variant.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto uuid = makeUuid();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// A dot is escaped only at the start, so no result can be "." or "..".
TEST(FileSafeId, KeepsOrdinaryIdsAndEscapesTheRest) {
    const struct {
        const char* id;
        const char* expected;
    } rows[] = {
        {"trk_01HX-9a.b", "trk_01HX-9a.b"},
        {"../../etc", "%2E.%2F..%2Fetc"},
        {".hidden", "%2Ehidden"},
        {"a/b", "a%2Fb"},
        {"100%", "100%25"},
        {"é", "%C3%A9"},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(fileSafeId(row.id), row.expected) << row.id;
    }
    // The percent sign is escaped as well, so the second id becomes "a%252Fb" and the two cannot
    // share a file.
    EXPECT_NE(fileSafeId("a/b"), fileSafeId("a%2Fb"));
}

TEST(FakeClock, MovesWallAndSteadyTimeTogether) {
    FakeClock clock(Timestamp{100});
    const auto steadyStart = clock.steadyNow();
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(clock.now(), Timestamp{101.5});
    EXPECT_EQ(clock.steadyNow() - steadyStart, std::chrono::milliseconds(1500));
    clock.setWall(Timestamp{5});
    EXPECT_EQ(clock.now(), Timestamp{5});
    // Setting the wall clock back leaves steady time alone, so measured intervals stay at 1.5 s.
    EXPECT_EQ(clock.steadyNow() - steadyStart, std::chrono::milliseconds(1500));
}

} // namespace
} // namespace lyrelle
