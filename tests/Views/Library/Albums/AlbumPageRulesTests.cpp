/*
 * Checks the rules that decide what the album page shows, from plain values and without a window
 * or a session. `track` builds the rows and `headings` turns the placements into short strings to
 * compare. The tests cover headings, numbers, artists and dividers, then which tracks are active,
 * the state and fraction of the download, and finally the texts and the download button. Several
 * are tables of cases, whose label is printed on failure.
 */
#include "Views/Library/Albums/AlbumPageRules.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using PageDownloads = AlbumPageRules::DownloadState;

// The defaults make a plain row: disc 1, no number, no download state. The artist is "Ann", the
// album artist the tests pass to `placements`, so a row hides its artist unless a test changes the
// name.
Track track(std::string id, std::int64_t disc = 1, std::optional<std::int64_t> number = std::nullopt,
            std::optional<lyrelle::DownloadState> state = std::nullopt) {
    Track made;
    made.id = std::move(id);
    made.discNo = disc;
    made.trackNo = number;
    made.downloadState = state;
    made.artistName = "Ann";
    return made;
}

// "h@0" for a heading at row 0 with no padding, "h@2+14" for one at row 2 padded by 14.
std::vector<std::string> headings(const std::vector<Track>& tracks) {
    // Rows without a heading are dropped, while the row number in each string still counts them.
    // The padding is written even when it is 0, as in "Disque 1@0+0".
    std::vector<std::string> shown;
    const auto placed = AlbumPageRules::placements("Ann", tracks);
    for (std::size_t row = 0; row < placed.size(); ++row) {
        if (!placed[row].heading.isEmpty()) {
            shown.push_back(placed[row].heading.toStdString() + "@" + std::to_string(row) + "+" +
                            std::to_string(placed[row].headingTopPadding));
        }
    }
    return shown;
}

// A heading appears where the disc differs from that of the row above, and not at all when the
// tracks share one disc. Discs 1, 2, 1 therefore give three headings, with "Disque 1" twice. The
// first has no padding, the later ones 14.
TEST(AlbumPageRulesTest, DiscHeadingsAppearWhereTheDiscChangesOnSeveralDiscsOnly) {
    const struct {
        const char* name;
        std::vector<std::int64_t> discs;
        std::vector<std::string> headings;
    } cases[] = {
        {"one disc, whatever its number", {2, 2, 2}, {}},
        {"two discs", {1, 1, 2, 2}, {"Disque 1@0+0", "Disque 2@2+14"}},
        {"interleaved", {1, 2, 1}, {"Disque 1@0+0", "Disque 2@1+14", "Disque 1@2+14"}},
        {"no tracks", {}, {}},
    };
    for (const auto& each : cases) {
        std::vector<Track> tracks;
        for (const std::int64_t disc : each.discs) {
            // The id comes from the number of tracks so far: t0, t1 and so on.
            tracks.push_back(track("t" + std::to_string(tracks.size()), disc));
        }
        EXPECT_EQ(headings(tracks), each.headings) << each.name;
    }
}

TEST(AlbumPageRulesTest, RowsNumberArtistsAndDividers) {
    std::vector<Track> tracks{track("a", 1, 4), track("b"), track("c", 1, 1)};
    tracks[1].artistName = "Bob";
    tracks[2].artistName = "ann"; // the comparison is exact
    // The second track has no number and takes its position, 2. The others keep their own, 4 and
    // 1, even though they are out of order.
    EXPECT_EQ(AlbumPageRules::numbers(tracks), (std::vector<std::optional<qint64>>{4, 2, 1}));

    const auto placed = AlbumPageRules::placements("Ann", tracks);
    ASSERT_EQ(placed.size(), 3U);
    EXPECT_FALSE(placed[0].showArtist);
    // Bob differs from the album artist, and so does "ann" below, by its case alone.
    EXPECT_TRUE(placed[1].showArtist);
    EXPECT_TRUE(placed[2].showArtist);
    EXPECT_TRUE(placed[0].showDivider);
    EXPECT_TRUE(placed[1].showDivider);
    EXPECT_FALSE(placed[2].showDivider) << "none after the last row";
}

TEST(AlbumPageRulesTest, ActiveTracksAreRunningOrWaitingOnly) {
    using enum lyrelle::DownloadState;
    // One track for each state, one with no state at all, and "live", which has no state either
    // but has an entry in the live progress.
    const std::vector<Track> tracks{track("queued", 1, 1, queued),    track("running", 1, 2, downloading),
                                    track("paused", 1, 3, paused),    track("failed", 1, 4, failed),
                                    track("done", 1, 5, done),        track("none", 1, 6),
                                    track("live", 1, 7, std::nullopt)};
    const AlbumPageRules::LiveProgressMap live{{"live", {10, 100, 0}}};
    std::vector<std::string> ids;
    for (const Track& each : AlbumPageRules::activeTracks(tracks, live)) {
        ids.push_back(each.id);
    }
    // The live entry is enough to make a track active. Paused, failed and done tracks are left
    // out, and the list's order is kept.
    EXPECT_EQ(ids, (std::vector<std::string>{"queued", "running", "live"}));
}

// Complete is tried first, then in progress, then not downloaded. Complete needs at least one
// track and a downloaded count that reaches the track count: 11 of 10 passes, 0 of 0 does not.
// With 10 of 10, tracks that are still active change nothing.
TEST(AlbumPageRulesTest, DownloadStateTakesTheFirstMatch) {
    const struct {
        const char* name;
        std::int64_t trackCount, downloadedCount;
        bool anyActive;
        PageDownloads expected;
    } cases[] = {
        {"no tracks is never complete", 0, 0, false, PageDownloads::notDownloaded},
        {"no tracks, something active", 0, 0, true, PageDownloads::inProgress},
        {"all counted while rows are still active", 10, 10, true, PageDownloads::complete},
        {"more counted than listed", 10, 11, false, PageDownloads::complete},
        {"part downloaded and active", 10, 3, true, PageDownloads::inProgress},
        {"part downloaded, only paused or failed left", 10, 3, false, PageDownloads::notDownloaded},
    };
    for (const auto& each : cases) {
        Album album;
        album.trackCount = each.trackCount;
        album.downloadedCount = each.downloadedCount;
        EXPECT_EQ(AlbumPageRules::downloadState(album, each.anyActive), each.expected) << each.name;
    }
}

TEST(AlbumPageRulesTest, FractionCountsDownloadedFilesWholeAndRunningOnesAsReceived) {
    using enum lyrelle::DownloadState;
    std::vector<Track> tracks{track("done", 1, 1, done), track("running", 1, 2, downloading),
                              track("queued", 1, 3, queued)};
    tracks[0].localRelativePath = "Ann/01.flac";
    for (Track& each : tracks) {
        each.sizeBytes = 100;
    }
    const AlbumPageRules::LiveProgressMap live{{"running", {50, 100, 0}}};
    // The done track counts its whole 100, the running one the 50 received, the queued one
    // nothing: 150 of 300.
    EXPECT_DOUBLE_EQ(AlbumPageRules::downloadFraction(tracks, live), 150.0 / 300.0);
    EXPECT_EQ(AlbumPageRules::totalBytes(tracks), 300);

    // A `done` row without its file is not on this computer.
    tracks[0].localRelativePath.reset();
    // The 100 of the first track leaves the sum but stays in the total, so 50 of 300 remains.
    EXPECT_DOUBLE_EQ(AlbumPageRules::downloadFraction(tracks, live), 50.0 / 300.0);

    for (Track& each : tracks) {
        each.sizeBytes = 0;
    }
    // The total is 0 here, and the fraction must be 0 instead of the result of a division by it.
    EXPECT_EQ(AlbumPageRules::downloadFraction(tracks, live), 0.0) << "all sizes 0";
}

TEST(AlbumPageRulesTest, FactsAndFooter) {
    Album album;
    // 42 minutes in milliseconds, 2,520,000.
    album.durationMs = 42 * 60 * 1000;
    // Genre and year are not set yet, and they are left out together with their separators. The
    // number of tracks comes from the second argument.
    EXPECT_EQ(AlbumPageRules::facts(album, 10), "10 titres · 42 min");
    album.genre = "Jazz";
    album.year = 1959;
    EXPECT_EQ(AlbumPageRules::facts(album, 0), "Jazz · 1959 · 0 titres · 42 min");

    // The size is in decimal units, 120,000,000 bytes being 120 Mo, with a no-break space before
    // the unit. The next two arguments are the tracks on this computer and all the tracks.
    EXPECT_EQ(AlbumPageRules::footer(120'000'000, 3, 10),
              "Taille des fichiers originaux : 120\u00a0Mo · 3 sur 10 sur cet ordinateur");
    // With no track on this computer, the second half of the footer is dropped with its separator.
    EXPECT_EQ(AlbumPageRules::footer(120'000'000, 0, 10), "Taille des fichiers originaux : 120\u00a0Mo");
    // A size of 0 is written in words.
    EXPECT_EQ(AlbumPageRules::footer(0, 0, 0), "Taille des fichiers originaux : Zéro Ko");
}

TEST(AlbumPageRulesTest, TheDownloadControlByState) {
    using AlbumPageRules::Control;
    const struct {
        PageDownloads state;
        bool online;
        Control expected;
    } cases[] = {
        {PageDownloads::complete,
         false,
         {"Téléchargé", "checkmark.circle.fill",
          "Cet album est sur cet ordinateur. Cliquez pour le supprimer.", true}},
        {PageDownloads::inProgress,
         false,
         {"3/12", "", "Téléchargement en cours. Cliquez pour annuler ce qui reste.", true}},
        {PageDownloads::notDownloaded,
         true,
         {"Télécharger l’album", "arrow.down.circle",
          "Copier cet album sur cet ordinateur pour l’écouter sans connexion", true}},
        {PageDownloads::notDownloaded,
         false,
         {"Télécharger l’album", "arrow.down.circle", "Indisponible hors ligne", false}},
    };
    for (const auto& each : cases) {
        // The counts 3 and 12 are passed in all the cases but show just in the running one, as
        // "3/12". Being offline disables the button for an album that is not downloaded;
        // cancelling and removing stay possible.
        EXPECT_EQ(AlbumPageRules::control(each.state, 3, 12, each.online), each.expected)
            << each.expected.help.toStdString();
    }
}

} // namespace
} // namespace lyrelle
