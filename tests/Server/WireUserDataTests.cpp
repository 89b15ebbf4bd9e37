/*
 * Pins how JSON from the server becomes the wire structs for user data: which keys are required,
 * which may be missing or null, and what an error says. The larger cases read fixture files
 * through the shared test support, while the small ones parse literals in place. Where a fixture
 * must be refused, a row gives its file, the path of the faulty value and the expected message.
 * One test also runs the other way, from struct to JSON text and back.
 */
#include "Server/WireOK.hpp"
#include "Server/WirePlay.hpp"
#include "Server/WirePlaylistWrite.hpp"
#include "Server/WireUserSnapshot.hpp"
#include "WireTestSupport.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using test::decodeWireFixture;

TEST(WireUserSnapshot, DecodesPlaylistsFavouritesAndPlayback) {
    const auto snapshot = decodeWireFixture<WireUserSnapshot>("user-snapshot-full.json");
    // ASSERT rather than EXPECT, since it leaves the test at once: the indexing below would run
    // past the end of a shorter list.
    ASSERT_EQ(snapshot.playlists.size(), 2u);
    const auto& sunday = snapshot.playlists[0];
    EXPECT_EQ(sunday.name, "Dimanche matin");
    // 2024-03-02T09:30:00.25Z. A quarter of a second has an exact binary form, so a dropped
    // fraction would show.
    EXPECT_DOUBLE_EQ(sunday.updatedAt.secondsSince1970, 1709371800.25);
    ASSERT_EQ(sunday.entries.size(), 3u);
    EXPECT_EQ(sunday.entries[2].entryId, "e3");
    EXPECT_EQ(sunday.entries[2].trackId, "t1") << "one track may stand twice";
    EXPECT_EQ(sunday.entries[2].position, 2);
    EXPECT_TRUE(snapshot.playlists[1].entries.empty());

    ASSERT_EQ(snapshot.favoriteTracks.size(), 1u);
    EXPECT_EQ(snapshot.favoriteTracks[0].id, "t1");
    ASSERT_EQ(snapshot.favoriteAlbums.size(), 1u);
    EXPECT_DOUBLE_EQ(snapshot.favoriteAlbums[0].createdAt.secondsSince1970, 1709550000.5);

    // Ends the test when playback is absent, since the lines below dereference the optional.
    ASSERT_TRUE(snapshot.playback.has_value());
    // The extra parentheses keep the commas of the braced list from being read as further macro
    // arguments.
    EXPECT_EQ(snapshot.playback->queue, (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(snapshot.playback->index, 1);
    EXPECT_EQ(snapshot.playback->positionMs, 61500);
    EXPECT_FALSE(snapshot.playback->shuffle);
    EXPECT_EQ(snapshot.playback->repeat, "off");
    EXPECT_DOUBLE_EQ(snapshot.playback->volume, 0.75);
}

TEST(WireUserSnapshot, PlaybackMayBeMissingOrNull) {
    // A key left out and a key set to null must give the same result, an empty optional.
    // SCOPED_TRACE adds the file name to a failure, which would otherwise not tell the rounds
    // apart.
    for (const char* file : {"user-snapshot-without-playback.json", "user-snapshot-null-playback.json"}) {
        SCOPED_TRACE(file);
        const auto snapshot = decodeWireFixture<WireUserSnapshot>(file);
        EXPECT_TRUE(snapshot.playlists.empty());
        EXPECT_FALSE(snapshot.playback.has_value());
    }
}

// A playback object is never used, yet an incomplete one rejects the whole snapshot: this pins that
// a server dropping "volume" breaks every snapshot.
TEST(WireUserSnapshot, OneFaultAnywhereRejectsTheWholeSnapshot) {
    // Paths join keys with dots and count list items from 0, so playlists[0].entries[2].position
    // is the third entry of the first playlist. An absent value and one of the wrong type give
    // different messages.
    const test::RejectedPage rows[] = {
        {"user-snapshot-playback-without-volume.json", "playback.volume", "missing required value"},
        {"user-snapshot-playback-text-volume.json", "playback.volume", "expected number"},
        {"user-snapshot-favorite-without-createdAt.json", "favoriteAlbums[0].createdAt",
         "missing required value"},
        {"user-snapshot-entry-without-position.json", "playlists[0].entries[2].position",
         "missing required value"},
        {"user-snapshot-without-favoriteTracks.json", "favoriteTracks", "missing required value"},
    };
    for (const auto& row : rows) {
        test::expectRejected<WireUserSnapshot>(row);
    }
}

TEST(WirePlayPage, DecodesItsPlays) {
    const auto page = decodeWireFixture<WirePlayPage>("play-page.json");
    EXPECT_EQ(page.total, 1250);
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[0].id, "pl1");
    EXPECT_EQ(page.items[0].trackId, "t1");
    EXPECT_DOUBLE_EQ(page.items[0].playedAt.secondsSince1970, 1709669730.125);
    EXPECT_EQ(page.items[0].listenedMs, 183000);
    EXPECT_TRUE(page.items[0].completed);
    EXPECT_EQ(page.items[0].source, "local");
    EXPECT_FALSE(page.items[1].completed);
    EXPECT_TRUE(decodeWireFixture<WirePlayPage>("play-page-empty.json").items.empty());

    // The rejected date has a space where the accepted form has a T, and the message quotes the
    // text as received.
    const test::RejectedPage rows[] = {
        {"play-page-without-total.json", "total", "missing required value"},
        {"play-page-numeric-completed.json", "items[1].completed", "expected boolean"},
        {"play-page-spaced-date.json", "items[0].playedAt", "bad date 2024-03-05 20:15:30Z"},
    };
    for (const auto& row : rows) {
        test::expectRejected<WirePlayPage>(row);
    }
}

TEST(WirePlay, EncodesItsSixKeysWithTheTimestampTextAndDecodesBack) {
    const WirePlay play{.id = "pl7",
                        .trackId = "t3",
                        .playedAt = Timestamp{1709669730.125},
                        .listenedMs = 42000,
                        .completed = true,
                        .source = "cache"};
    const Json encoded = play.toJson();
    // Comparing parsed values makes the spacing of the literal irrelevant, while a missing or
    // additional key still fails.
    EXPECT_EQ(encoded, json::parse(R"({"id":"pl7","trackId":"t3","playedAt":"2024-03-05T20:15:30.125Z",
                                      "listenedMs":42000,"completed":true,"source":"cache"})"));

    // Goes through text rather than handing the Json value straight back, so the written form
    // itself must be readable.
    const auto decoded = WirePlay::fromJson(json::parse(encoded.dump()));
    EXPECT_EQ(decoded.id, play.id);
    EXPECT_EQ(decoded.trackId, play.trackId);
    EXPECT_EQ(decoded.playedAt, play.playedAt);
    EXPECT_EQ(decoded.listenedMs, play.listenedMs);
    EXPECT_EQ(decoded.completed, play.completed);
    EXPECT_EQ(decoded.source, play.source);
}

TEST(WirePlaylistWrite, CreatedNeedsAnIdWhileUpdatedAcceptsAnEmptyObject) {
    const auto created =
        WireCreated::fromJson(json::parse(R"({"id":"p9","updatedAt":"2024-03-01T08:00:00Z"})"));
    EXPECT_EQ(created.id, "p9");
    // 19783 days of 86400 seconds plus 8 hours of 3600 make 1709280000.
    EXPECT_EQ(created.updatedAt, Timestamp{1709280000});
    EXPECT_EQ(WireCreated::fromJson(json::parse(R"({"id":"p9","updatedAt":null})")).updatedAt, std::nullopt);
    // The client decodes an empty answer as "{}".
    EXPECT_THROW(WireCreated::fromJson(json::parse("{}")), JsonError);

    EXPECT_EQ(WireUpdated::fromJson(json::parse("{}")).updatedAt, std::nullopt);
    // With or without a fraction, the same instant gives an equal Timestamp.
    EXPECT_EQ(WireUpdated::fromJson(json::parse(R"({"updatedAt":"2024-03-01T08:00:00.000Z"})")).updatedAt,
              Timestamp{1709280000});
    // The key may be left out, but a value that is present must carry a time as well as a day.
    EXPECT_THROW(WireUpdated::fromJson(json::parse(R"({"updatedAt":"2024-03-01"})")), JsonError);
}

TEST(WireOK, AnyJsonValueDecodesButNonJsonFailsInTheParser) {
    for (const char* body : {"{}", "[]", "3", "\"\"", "null", R"({"ok":true})"}) {
        SCOPED_TRACE(body);
        EXPECT_NO_THROW(json::decode<WireOK>(json::parse(body)));
    }
    // Each text fails in json::parse, before a wire type is involved: no value at all, markup, and
    // an object cut short.
    for (const char* body : {"", "<html>", "{"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(json::parse(body), JsonError);
    }
}

} // namespace
} // namespace lyrelle
