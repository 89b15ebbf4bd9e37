/*
 * Pins the choices behind the tracks and favourites pages as plain functions over tables, without
 * a window, a store or a session. The page tests can then rely on these rules when they build
 * their expected texts.
 */
#include "Views/Library/Tracks/TracksPageRules.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

TEST(TracksPageRulesTest, AStoredOrderNamingNoCaseSortsByArtist) {
    // Names match exactly, case included, so "Title" falls back to artist just as an unknown or an
    // empty value does.
    const std::pair<const char*, TrackSort> rows[] = {
        {"artist", TrackSort::artist}, {"title", TrackSort::title}, {"recent", TrackSort::recent},
        {"", TrackSort::artist},       {"year", TrackSort::artist}, {"Title", TrackSort::artist},
    };
    for (const auto& [raw, sort] : rows) {
        EXPECT_EQ(TracksPageRules::sort(QString::fromUtf8(raw)), sort) << raw;
    }
}

TEST(TracksPageRulesTest, TheSubtitleCountsOnceLoadedWithoutASingular) {
    // Before the first load there is no subtitle, whatever the count passed in.
    EXPECT_EQ(TracksPageRules::subtitle(false, 3), "");
    EXPECT_EQ(TracksPageRules::subtitle(true, 0), "0 titres");
    EXPECT_EQ(TracksPageRules::subtitle(true, 1), "1 titres");
    EXPECT_EQ(TracksPageRules::subtitle(true, 100000), "100000 titres");
}

TEST(TracksPageRulesTest, TheEmptyTitleSaysDownloadedUnderTheToggleOrOffline) {
    struct Row {
        bool downloadedOnly;
        bool isOnline;
        const char* title;
    };
    // Being offline filters the list as the toggle does, so only the first row, online with the
    // toggle off, gets the plain title.
    const Row rows[] = {
        {false, true, "Aucun titre"},
        {false, false, "Aucun titre téléchargé"},
        {true, true, "Aucun titre téléchargé"},
        {true, false, "Aucun titre téléchargé"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TracksPageRules::emptyTitle(row.downloadedOnly, row.isOnline), QString::fromUtf8(row.title))
            << row.downloadedOnly << row.isOnline;
    }
}

TEST(TracksPageRulesTest, DownloadingTheFavouritesNeedsATrackMissingAndTheServer) {
    const Track here{.id = "a", .downloadState = DownloadState::done, .localRelativePath = "A/a.flac"};
    const Track missing{.id = "b"};
    // Marked done without a file: not on this computer.
    const Track doneWithoutFile{.id = "c", .downloadState = DownloadState::done};
    // A failed download counts as missing, so it can be asked for again.
    const Track failed{.id = "d", .downloadState = DownloadState::failed};
    struct Row {
        std::vector<Track> tracks;
        bool isOnline;
        bool enabled;
    };
    const Row rows[] = {
        {{}, true, false}, // favourite albums alone: nothing to download
        {{here}, true, false},
        {{here, missing}, true, true},
        {{here, missing}, false, false},
        {{doneWithoutFile}, true, true},
        {{failed, here}, true, true},
    };
    // Tracks make poor failure messages, so a row is named by its index.
    for (std::size_t at = 0; at < std::size(rows); ++at) {
        EXPECT_EQ(TracksPageRules::canDownloadFavorites(rows[at].tracks, rows[at].isOnline), rows[at].enabled)
            << "row " << at;
    }
}

} // namespace
} // namespace lyrelle
