/*
 * Pins the texts under which pin kinds, sort orders and pending operations are stored, and the
 * equality and hash of DownloadItem. expectTexts checks each enumeration in both directions, from
 * value to text and back, and then that foreign texts are refused. Changing a stored text would
 * leave values written earlier unreadable, so these strings must not follow a renamed enumerator.
 */
#include "Library/AlbumSort.hpp"
#include "Library/DownloadItem.hpp"
#include "Library/PendingOp.hpp"
#include "Library/PinKind.hpp"
#include "Library/TrackSort.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

// Each case reads back from its stored text; other texts, case variants included, name nothing.
template <class Enum, class Parse>
void expectTexts(std::initializer_list<std::pair<Enum, std::string_view>> cases, Parse parse) {
    // text() and the parser have to be exact inverses, so a text changed on one side alone fails
    // here.
    for (const auto& [value, stored] : cases) {
        EXPECT_EQ(text(value), stored);
        EXPECT_EQ(parse(stored), value) << stored;
    }
    // Parsing is exact: capitals, stray spaces and the plural of a real text are refused. The list
    // is shared by all the enumerations, so a text added here must not belong to any of them.
    for (const std::string_view other : {"", "Artist", "TITLE", " recent", "album ", "favorites", "all"}) {
        EXPECT_EQ(parse(other), std::nullopt) << other;
    }
}

TEST(StoreRecordTypes, EnumerationsKeepTheirStoredTexts) {
    expectTexts<PinKind>(
        {{PinKind::album, "album"}, {PinKind::playlist, "playlist"}, {PinKind::library, "library"}},
        pinKindFromText);
    expectTexts<AlbumSort>({{AlbumSort::artist, "artist"},
                            {AlbumSort::title, "title"},
                            {AlbumSort::year, "year"},
                            {AlbumSort::recent, "recent"}},
                           albumSortFromText);
    expectTexts<TrackSort>(
        {{TrackSort::artist, "artist"}, {TrackSort::title, "title"}, {TrackSort::recent, "recent"}},
        trackSortFromText);
    // A valid album order is not a valid track order, so this needs its own check beside the
    // shared list.
    EXPECT_EQ(trackSortFromText("year"), std::nullopt);
    using enum PendingOp::Kind;
    expectTexts<PendingOp::Kind>({{favorite, "favorite"},
                                  {playlistCreate, "playlistCreate"},
                                  {playlistRename, "playlistRename"},
                                  {playlistDelete, "playlistDelete"},
                                  {playlistAdd, "playlistAdd"},
                                  {playlistSet, "playlistSet"}},
                                 pendingOpKindFromText);
}

TEST(StoreRecordTypes, DownloadItemsCompareAndHashEveryField) {
    // Every field has a value, so clearing or changing one below is a real difference.
    const DownloadItem item{.trackID = "t1",
                            .title = "Song",
                            .state = DownloadState::done,
                            .bytesReceived = 10,
                            .bytesTotal = 10,
                            .queuedAt = Timestamp{1700000000},
                            .completedAt = Timestamp{1700000060},
                            .relativePath = "A/B/01 Song.flac",
                            .assetID = "as1"};
    const std::hash<DownloadItem> hash;
    // Equal items must have equal hashes, or a hash container would lose them.
    EXPECT_EQ(hash(item), hash(DownloadItem(item)));

    auto paused = item;
    paused.state = DownloadState::paused;
    auto unfinished = item;
    unfinished.completedAt.reset();
    // Each copy differs from the item in one field only. Hash functions may collide in general, so
    // unequal hashes are asked of these fixed values to show that the state and the completion
    // time take part in the hash.
    for (const auto& other : {paused, unfinished}) {
        EXPECT_NE(other, item);
        EXPECT_NE(hash(other), hash(item));
    }
}

} // namespace
} // namespace lyrelle
