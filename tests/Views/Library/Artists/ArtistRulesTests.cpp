/*
 * Checks the artist pages' texts and download button by calling ArtistRules directly with literal
 * values, so neither a window nor a store is involved. The French texts are compared whole, and
 * the button cases read their flags from small hand-made Track lists.
 */
#include "Views/Library/Artists/ArtistRules.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

TEST(ArtistRulesTest, TheAlbumWordTakesAnSFromTwoAndTheTrackWordNeverChanges) {
    const struct {
        std::size_t albums;
        std::size_t tracks;
        const char* cell;
        const char* header;
    } cases[] = {
        {0, 0, "0 album", "0 album · 0 titres"},
        {1, 1, "1 album", "1 album · 1 titres"},
        {2, 250, "2 albums", "2 albums · 250 titres"},
    };
    for (const auto& each : cases) {
        // The cast is needed here alone: albumCount takes a signed 64-bit count, while counts
        // takes the table's std::size_t values as they are.
        EXPECT_EQ(ArtistRules::albumCount(std::int64_t(each.albums)), each.cell);
        EXPECT_EQ(ArtistRules::counts(each.albums, each.tracks), each.header);
    }
}

TEST(ArtistRulesTest, TheSubtitleWaitsForTheFirstLoadAndCountsZeroToo) {
    // The 3 is withheld because the first argument is false; once it is true, even 0 is written
    // out.
    EXPECT_EQ(ArtistRules::pageSubtitle(false, 3), "");
    EXPECT_EQ(ArtistRules::pageSubtitle(true, 0), "0 artistes");
    EXPECT_EQ(ArtistRules::pageSubtitle(true, 1), "1 artistes");
    EXPECT_EQ(ArtistRules::emptyTitle(true), "Aucun artiste téléchargé");
    EXPECT_EQ(ArtistRules::emptyTitle(false), "Aucun artiste");
}

TEST(ArtistRulesTest, DownloadAllShowsWhileATrackIsMissingAndWorksOnlineOnly) {
    const auto track = [](bool downloaded) {
        Track made;
        if (downloaded) {
            made.downloadState = DownloadState::done;
            made.localRelativePath = "a/b.flac";
        }
        return made;
    };
    // State done without a localRelativePath still counts as missing, so this track brings the
    // button back.
    Track doneWithoutFile;
    doneWithoutFile.downloadState = DownloadState::done;
    using Button = ArtistRules::DownloadButton;
    const struct {
        const char* name;
        std::vector<Track> tracks;
        bool online;
        // Two flags, shown and usable: a missing track while offline gives {true, false}.
        Button button;
    } cases[] = {
        {"all here", {track(true), track(true)}, true, {false, false}},
        {"all here, offline", {track(true)}, false, {false, false}},
        {"one missing", {track(true), track(false)}, true, {true, true}},
        {"one missing, offline", {track(true), track(false)}, false, {true, false}},
        {"done but no file", {doneWithoutFile}, true, {true, true}},
        {"no tracks", {}, true, {false, false}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(ArtistRules::downloadButton(each.tracks, each.online), each.button) << each.name;
    }
}

} // namespace
} // namespace lyrelle
