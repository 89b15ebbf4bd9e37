/*
 * Checks the library's value types without a store: their derived predicates, equality, hashing
 * and JSON forms. Most tests walk a table of inputs and expected results, printing the row on
 * failure so that it can be identified. Track tests start from one fully specified sample and
 * change a copy, so a difference in the outcome can be traced to the changed field. JSON tests go
 * both ways, and pin down which malformed inputs are tolerated and which throw JsonError.
 */
#include "Library/Album.hpp"
#include "Library/Artist.hpp"
#include "Library/DownloadState.hpp"
#include "Library/Lyrics.hpp"
#include "Library/PlayRecord.hpp"
#include "Library/Playlist.hpp"
#include "Library/Track.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

template <class T> std::size_t hashOf(const T& value) {
    return std::hash<T>{}(value);
}

// Nearly every optional field holds a value, so a mutation can clear it; compatSizeBytes and
// externalFileURL start absent, so a mutation can fill them. The mutations below must use values
// that differ from these.
Track sampleTrack() {
    return Track{
        .id = "t1",
        .title = "Song",
        .trackNo = 3,
        .discNo = 1,
        .durationMs = 215000,
        .year = 1999,
        .codec = "flac",
        .container = "flac",
        .sampleRate = 44100,
        .bitDepth = 16,
        .channels = 2,
        .bitrate = 900000,
        .artistID = "ar1",
        .artistName = "Artist",
        .albumID = "al1",
        .albumTitle = "Album",
        .albumArtistName = "Artist",
        .artworkID = "art1",
        .genre = "Jazz",
        .lyricsState = "ready",
        .assetID = "as1",
        .sha256 = "abc",
        .sizeBytes = 123456,
        .mime = "audio/flac",
        .hasCompatRendition = false,
        .compatSizeBytes = std::nullopt,
        .favorite = false,
        .downloadState = DownloadState::done,
        .localRelativePath = "Artist/Album/03 Song.flac",
        .removedRemotely = false,
        .externalFileURL = std::nullopt,
    };
}

// Three rows break one condition each: done without a path, a path with a paused state, and a path
// with no state at all. Only the last row meets both.
TEST(Track, IsDownloadedNeedsStateDoneAndAPath) {
    const struct {
        std::optional<DownloadState> state;
        std::optional<std::string> path;
        bool expected;
    } rows[] = {
        {DownloadState::done, std::nullopt, false},
        {DownloadState::paused, "a.flac", false},
        {std::nullopt, "a.flac", false},
        {DownloadState::done, "a.flac", true},
    };
    for (const auto& row : rows) {
        Track track = sampleTrack();
        track.downloadState = row.state;
        track.localRelativePath = row.path;
        EXPECT_EQ(track.isDownloaded(), row.expected) << row.path.value_or("<none>");
    }
}

// Case does not matter, and DSD variants count whatever follows the "dsd": both "DSD64" and
// "dsd_lsbf_planar" match. "dsf" does not, so a looser match on "ds" would break this test.
TEST(Track, NeedsCompatRenditionForVorbisOpusAndDsd) {
    const struct {
        const char* codec;
        bool expected;
    } rows[] = {{"DSD64", true}, {"dsd_lsbf_planar", true}, {"OPUS", true},       {"Vorbis", true},
                {"dsf", false},  {"flac", false},           {"pcm_s16le", false}, {"", false}};
    for (const auto& row : rows) {
        Track track = sampleTrack();
        track.codec = row.codec;
        EXPECT_EQ(track.needsCompatRendition(), row.expected) << row.codec;
    }
}

// An empty album is not fully downloaded, although 0 equals 0. A downloaded count above the total,
// 4 of 3, still counts as full, so the comparison is not a plain equality.
TEST(Album, IsFullyDownloadedNeedsTracks) {
    const struct {
        std::int64_t downloaded, total;
        bool expected;
    } rows[] = {{0, 0, false}, {3, 3, true}, {2, 3, false}, {4, 3, true}};
    for (const auto& row : rows) {
        Album album{
            .id = "al1", .title = "Album", .trackCount = row.total, .downloadedCount = row.downloaded};
        EXPECT_EQ(album.isFullyDownloaded(), row.expected) << row.downloaded << "/" << row.total;
    }
}

// Each mutation changes one field of the sample track: equality and the hash must both see it.
TEST(Track, EqualityAndHashCoverEveryField) {
    // A field added to Track needs an entry here, or nothing checks that equality and the hash
    // take it in. downloadState has two entries, one for another state and one for none. Setting
    // compatSizeBytes to 0 checks that an absent number differs from zero.
    const std::vector<std::function<void(Track&)>> mutations = {
        [](Track& t) { t.id = "t2"; },
        [](Track& t) { t.title = "Other"; },
        [](Track& t) { t.trackNo = std::nullopt; },
        [](Track& t) { t.discNo = 2; },
        [](Track& t) { t.durationMs = 1; },
        [](Track& t) { t.year = 2000; },
        [](Track& t) { t.codec = "mp3"; },
        [](Track& t) { t.container = "ogg"; },
        [](Track& t) { t.sampleRate = 48000; },
        [](Track& t) { t.bitDepth = 24; },
        [](Track& t) { t.channels = 1; },
        [](Track& t) { t.bitrate = std::nullopt; },
        [](Track& t) { t.artistID = "ar2"; },
        [](Track& t) { t.artistName = "Other"; },
        [](Track& t) { t.albumID = "al2"; },
        [](Track& t) { t.albumTitle = "Other"; },
        [](Track& t) { t.albumArtistName = "Other"; },
        [](Track& t) { t.artworkID = std::nullopt; },
        [](Track& t) { t.genre = ""; },
        [](Track& t) { t.lyricsState = "none"; },
        [](Track& t) { t.assetID = "as2"; },
        [](Track& t) { t.sha256 = "def"; },
        [](Track& t) { t.sizeBytes = 1; },
        [](Track& t) { t.mime = std::nullopt; },
        [](Track& t) { t.hasCompatRendition = true; },
        [](Track& t) { t.compatSizeBytes = 0; },
        [](Track& t) { t.favorite = true; },
        [](Track& t) { t.downloadState = DownloadState::paused; },
        [](Track& t) { t.downloadState = std::nullopt; },
        [](Track& t) { t.localRelativePath = std::nullopt; },
        [](Track& t) { t.removedRemotely = true; },
        [](Track& t) { t.externalFileURL = "/music/a.flac"; },
    };
    const Track original = sampleTrack();
    // Two separately built samples must match, which shows that comparison and hash go by content.
    EXPECT_EQ(sampleTrack(), original);
    EXPECT_EQ(hashOf(sampleTrack()), hashOf(original));
    for (std::size_t i = 0; i < mutations.size(); ++i) {
        // A fresh copy on each pass keeps mutations from piling up, so every comparison concerns a
        // single field.
        Track changed = original;
        mutations[i](changed);
        EXPECT_NE(changed, original) << "mutation " << i;
        // Hashes may collide in general; this asks only that these particular changes do not.
        // Changing a sample value or the way hashes are combined could in principle cause a chance
        // collision.
        EXPECT_NE(hashOf(changed), hashOf(original)) << "mutation " << i;
    }
}

// Only artworkID differs, absent against present, so the hash has to take in whether an optional
// holds a value and not just its content.
TEST(Records, HashTellsAnAbsentOptionalFromAnEmptyOne) {
    const Artist without{.id = "a", .name = "A", .albumCount = 1, .trackCount = 2, .artworkID = std::nullopt};
    Artist withEmpty = without;
    withEmpty.artworkID = "";
    EXPECT_NE(without, withEmpty);
    EXPECT_NE(hashOf(without), hashOf(withEmpty));
}

TEST(Records, OtherRecordsCompareAndHashEveryField) {
    const Album album{.id = "al", .title = "T", .createdAt = Timestamp{10}, .trackCount = 2};
    Album newer = album;
    newer.createdAt = Timestamp{11};
    EXPECT_NE(album, newer);
    EXPECT_NE(hashOf(album), hashOf(newer));

    // Both lists hold the same two ids in swapped order. A hash that combined the elements without
    // regard to position, such as a plain sum, would fail here.
    const Playlist playlist{.id = "p", .name = "N", .artworkIDs = {"a", "b"}};
    Playlist reordered = playlist;
    reordered.artworkIDs = {"b", "a"};
    EXPECT_NE(playlist, reordered);
    EXPECT_NE(hashOf(playlist), hashOf(reordered));

    // The entry's id stays the same and only a field inside its track changes, so the entry's
    // equality and hash must reach into the nested track.
    const PlaylistEntry entry{.id = "e1", .track = sampleTrack()};
    PlaylistEntry favourite = entry;
    favourite.track.favorite = true;
    EXPECT_NE(entry, favourite);
    EXPECT_NE(hashOf(entry), hashOf(favourite));

    // Leaves out source and completed to use their defaults. The source must default to "stream",
    // and the last comparison relies on completed defaulting to false.
    const PlayRecord play{.id = "r", .trackID = "t", .playedAt = Timestamp{5}, .listenedMs = 30000};
    EXPECT_EQ(play.source, "stream");
    PlayRecord completed = play;
    completed.completed = true;
    EXPECT_NE(play, completed);
    EXPECT_NE(hashOf(play), hashOf(completed));
}

TEST(PlayRecordJson, WritesAndRequiresAllSixKeys) {
    const PlayRecord play{.id = "r1",
                          .trackID = "t1",
                          .playedAt = Timestamp{1704164645.5},
                          .listenedMs = 30000,
                          .completed = true,
                          .source = "local"};
    // playedAt is held as Unix seconds but written as UTC text with milliseconds: 1704164645.5
    // becomes 03:04:05.500 on 2 January 2024.
    const Json expected = {
        {"id", "r1"},          {"trackID", "t1"},   {"playedAt", "2024-01-02T03:04:05.500Z"},
        {"listenedMs", 30000}, {"completed", true}, {"source", "local"}};
    EXPECT_EQ(play.toJson(), expected);
    EXPECT_EQ(PlayRecord::fromJson(expected), play);
    // Removes one key at a time from a valid object, so each error is due to that key alone. Even
    // source is required, although the struct has a default for it.
    for (const char* key : {"id", "trackID", "playedAt", "listenedMs", "completed", "source"}) {
        Json missing = expected;
        missing.erase(key);
        EXPECT_THROW(PlayRecord::fromJson(missing), JsonError) << key;
    }
}

// Text matching is exact: "Done" and "done " with a trailing space are both unknown. Unknown text
// gives no value from downloadStateFromText() but throws when decoded from JSON, so callers have
// to handle the two paths differently.
TEST(DownloadState, TextRoundTripsAndUnknownTextsGiveNone) {
    for (const DownloadState state : {DownloadState::queued, DownloadState::downloading,
                                      DownloadState::paused, DownloadState::failed, DownloadState::done}) {
        EXPECT_EQ(downloadStateFromText(text(state)), state);
        EXPECT_EQ(json::decode<DownloadState>(toJson(state)), state);
    }
    EXPECT_EQ(text(DownloadState::downloading), "downloading");
    for (const char* other : {"Done", "", "stopped", "done "}) {
        EXPECT_EQ(downloadStateFromText(other), std::nullopt) << other;
    }
    EXPECT_THROW(json::decode<DownloadState>(Json("stopped")), JsonError);
    // States are read from text only; a number is refused, even one small enough to be an index
    // into the five states above.
    EXPECT_THROW(json::decode<DownloadState>(Json(4)), JsonError);
}

// A "w" that is missing, null or not an array reads as no words and is left out on writing, while
// an empty array stays a present, empty list. Elements past the third are dropped, so [1,2,"a",9]
// is written back as [1,2,"a"]. Whole numbers written as 1.0 are accepted as integers.
TEST(Lyrics, WordsReadAndWriteAsThreeElementArrays) {
    const struct {
        const char* line;
        std::optional<std::vector<LyricLine::Word>> words;
        const char* reencoded;
    } rows[] = {
        {R"({"t":1,"e":2,"text":"a"})", std::nullopt, R"({"t":1,"e":2,"text":"a"})"},
        {R"({"t":1,"e":2,"text":"a","w":null})", std::nullopt, R"({"t":1,"e":2,"text":"a"})"},
        {R"({"t":1,"e":2,"text":"a","w":"x"})", std::nullopt, R"({"t":1,"e":2,"text":"a"})"},
        {R"({"t":1,"e":2,"text":"a","w":[]})", std::vector<LyricLine::Word>{},
         R"({"t":1,"e":2,"text":"a","w":[]})"},
        {R"({"t":1,"e":2,"text":"a","w":[[1,2,"a",9]]})", std::vector<LyricLine::Word>{{1, 2, "a"}},
         R"({"t":1,"e":2,"text":"a","w":[[1,2,"a"]]})"},
        {R"({"t":1.0,"e":2,"text":"a b","w":[[1,2.0,"a"],[3,4,"b"]]})",
         std::vector<LyricLine::Word>{{1, 2, "a"}, {3, 4, "b"}},
         R"({"t":1,"e":2,"text":"a b","w":[[1,2,"a"],[3,4,"b"]]})"},
    };
    for (const auto& row : rows) {
        const LyricLine line = LyricLine::fromJson(json::parse(row.line));
        EXPECT_EQ(line.words, row.words) << row.line;
        // Compares parsed values instead of strings, so key order and spacing in the output do not
        // matter.
        EXPECT_EQ(line.toJson(), json::parse(row.reencoded)) << row.line;
    }
}

// Once "w" is an array, its contents are held to the strict form, unlike a "w" of the wrong type,
// which is ignored. Rejected are words with too few elements, a third element that is not text, a
// start given as text, a fractional time, an object, and a bad word after a good one.
TEST(Lyrics, ABadWordFailsTheWholeDocument) {
    for (const char* words : {R"([[1,2]])", R"([[1,2,3]])", R"([["1",2,"a"]])", R"([[1,2.5,"a"]])",
                              R"([{"start":1,"end":2,"text":"a"}])", R"([[1,2,"a"],5])"}) {
        // The closing "}]}" ends the line object, the lines array and the document, so the
        // inserted words are the only faulty part.
        const std::string document =
            std::string(R"({"state":"ready","lines":[{"t":1,"e":2,"text":"a","w":)") + words + "}]}";
        EXPECT_THROW(Lyrics::fromJson(json::parse(document)), JsonError) << words;
    }
    // Catches by hand because EXPECT_THROW does not expose the exception for its path to be
    // checked. The path must lead from the document root to the faulty word, with zero-based
    // indexes.
    try {
        Lyrics::fromJson(json::parse(R"({"state":"ready","lines":[{"t":1,"e":2,"text":"a","w":[[1,2]]}]})"));
        ADD_FAILURE() << "a two-element word was accepted";
    } catch (const JsonError& error) {
        EXPECT_EQ(error.path(), "lines[0].w[0]");
    }
}

// An absent language leaves the key out instead of writing null, and both forms survive a round
// trip.
TEST(Lyrics, LanguageIsWrittenOnlyWhenPresent) {
    Lyrics lyrics{.state = "ready", .language = std::nullopt, .lines = {{.t = 0, .e = 1000, .text = "la"}}};
    EXPECT_FALSE(lyrics.toJson().contains("language"));
    EXPECT_EQ(Lyrics::fromJson(lyrics.toJson()), lyrics);

    lyrics.language = "fr";
    EXPECT_EQ(lyrics.toJson()["language"], "fr");
    EXPECT_EQ(Lyrics::fromJson(lyrics.toJson()), lyrics);

    // Both "state" and "lines" are mandatory. "language" may be missing, but a value of the wrong
    // type throws instead of being read as absent.
    EXPECT_THROW(Lyrics::fromJson(json::parse(R"({"lines":[]})")), JsonError);
    EXPECT_THROW(Lyrics::fromJson(json::parse(R"({"state":"ready"})")), JsonError);
    EXPECT_THROW(Lyrics::fromJson(json::parse(R"({"state":"ready","language":3,"lines":[]})")), JsonError);
}

} // namespace
} // namespace lyrelle
