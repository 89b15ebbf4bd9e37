#include "Views/NowPlaying/LyricsRules.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace lyrelle {
namespace {

std::vector<LyricLine> startingAt(std::initializer_list<std::int64_t> starts) {
    std::vector<LyricLine> lines;
    for (const std::int64_t t : starts) {
        lines.push_back({.t = t, .e = t + 500, .text = "line " + std::to_string(t)});
    }
    return lines;
}

TEST(LyricsRulesTest, CurrentLineLeadsThePositionBy150Milliseconds) {
    struct Case {
        std::vector<LyricLine> lines;
        double position;
        int expected;
    } const cases[] = {
        {startingAt({100, 2000}), 0, 0},     // 100 ≤ 0 + 150
        {startingAt({200, 2000}), 0, -1},    // every line starts later
        {startingAt({200, 2000}), 0.05, 0},  // 200 ≤ 50 + 150
        {startingAt({0, 2000}), 1.8, 0},     // between lines, past the first's end: the first stays
        {startingAt({0, 2000}), 1.85, 1},    // the next line's start minus the lead
        {startingAt({0, 2000}), 1.8499, 0},  // truncated to the millisecond: 1849 + 150 < 2000
        {startingAt({0, 2000}), 600, 1},     // after the last line: the last stays
        {startingAt({0, 1000, 1000}), 1, 2}, // equal starts: the later in the list
        {startingAt({3000, 0, 1000}), 2, 2}, // unsorted: the scan from the end meets 1000 first
        {startingAt({3000, 0, 5000}), 4, 1}, // … and here 0, though 3000 started too
        {{}, 5, -1},                         // no lines
        {startingAt({0}), std::numeric_limits<double>::quiet_NaN(), 0}, // counts as the start
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LyricsRules::currentLine(c.lines, c.position), c.expected)
            << "position " << c.position << ", first line at " << (c.lines.empty() ? -1 : c.lines[0].t);
    }
}

TEST(LyricsRulesTest, EmptyStateByLyricsStateAndConnection) {
    const QString none = QStringLiteral("Pas de paroles");
    const QString online = QStringLiteral("Ce titre n’a pas de paroles sur le cluster.");
    const QString offline =
        QStringLiteral("Les paroles de ce titre n’ont pas été mises en cache avant de passer hors ligne.");
    const auto lyrics = [](std::string state, std::size_t lines = 0) {
        Lyrics made{.state = std::move(state)};
        made.lines.resize(lines);
        return std::optional(made);
    };
    struct Case {
        std::optional<Lyrics> lyrics;
        bool online;
        LyricsRules::EmptyState expected;
    } const cases[] = {
        {lyrics("empty"), true, {"Instrumental", "Aucune parole n’a été trouvée dans ce titre."}},
        {lyrics("empty"), false, {"Instrumental", "Aucune parole n’a été trouvée dans ce titre."}},
        {lyrics("queued"),
         true,
         {"Paroles en préparation", "Le cluster transcrit ce titre ; revenez dans un instant."}},
        {lyrics("working"),
         false,
         {"Paroles en préparation", "Le cluster transcrit ce titre ; revenez dans un instant."}},
        {lyrics("error"), true, {"Paroles indisponibles", "La transcription a échoué sur le cluster."}},
        {lyrics("error"), false, {"Paroles indisponibles", "La transcription a échoué sur le cluster."}},
        // No lyrics (also nothing playing, or no session), a state of no text of its own, ready without
        // lines.
        {std::nullopt, true, {none, online}},
        {std::nullopt, false, {none, offline}},
        {lyrics("ready"), true, {none, online}},
        {lyrics("ready"), false, {none, offline}},
        {lyrics("pending", 2), true, {none, online}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LyricsRules::emptyStateFor(c.lyrics, c.online), c.expected)
            << (c.lyrics ? c.lyrics->state : "none") << (c.online ? " online" : " offline");
    }
    EXPECT_TRUE(LyricsRules::hasLines(lyrics("ready", 1)));
    EXPECT_FALSE(LyricsRules::hasLines(lyrics("ready")));
    EXPECT_FALSE(LyricsRules::hasLines(lyrics("working", 3)));
    EXPECT_FALSE(LyricsRules::hasLines(std::nullopt));
}

} // namespace
} // namespace lyrelle
