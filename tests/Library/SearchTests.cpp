#include "Library/LibraryStore.hpp"
#include "Support/Fixtures.hpp"
#include "Support/Ids.hpp"
#include "Support/TempDir.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using test::Ids;
using test::idsOf;

struct Found {
    Ids tracks;
    Ids albums;
    Ids artists;

    friend bool operator==(const Found&, const Found&) = default;
    friend void PrintTo(const Found& found, std::ostream* out) {
        *out << "tracks " << ::testing::PrintToString(found.tracks) << ", albums "
             << ::testing::PrintToString(found.albums) << ", artists "
             << ::testing::PrintToString(found.artists);
    }
};

// The catalogue of Fixtures/Library/search-catalogue.json, written by the delta writes:
// - sa1 "Éléonore Durand": album sb1 "L'été des lucioles" with s1 "L'été indien", s2 "Éclat" and
//   s6 "Ponté à Paris"; also s4 "Aube" on sa3's album, and the empty album sb7 "Zénith Ponté".
// - sa2 "Jean-Luc Ponté": albums sb2 "100% Vinyle" (s3 "Lumen") and sb3 "1000 Vinyles" (s5
//   "Crépuscule", genre Lumen).
// - sa3 "Orchestre Lumen": album sb4 "Concert" (album genre Lumen, not indexed) with s4, whose only
//   "lumen" is its album artist.
// - sa4 "Ana_Bel" with album sb5 "a_b"; sa5 "Anaxbel" with album sb6 "axb"; no tracks.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.apply(
            WireLibraryDelta::fromJson(json::parse(test::fixtureText("Library/search-catalogue.json"))));
    }

    Found search(std::string_view query, bool downloadedOnly = false) {
        const auto results = store.search(query, downloadedOnly);
        return {idsOf(results.tracks), idsOf(results.albums), idsOf(results.artists)};
    }

    std::size_t cachedStatements() {
        return store.withConnection([](SQLiteConnection& db) { return db.cachedStatementCount(); });
    }

    test::TempDir dir;
    LibraryStore store{dir / "library.sqlite"};
};

TEST_F(SearchTest, QueryWithoutLetterOrNumberRunsNoStatement) {
    const auto before = cachedStatements();
    for (const auto* query : {"", "   ", " ?!-- … «»", "%_\\\"*"}) {
        SCOPED_TRACE(query);
        EXPECT_TRUE(store.search(query, false).isEmpty());
    }
    EXPECT_EQ(cachedStatements(), before);
    EXPECT_FALSE(store.search("lumen", false).isEmpty());
    EXPECT_GT(cachedStatements(), before);
}

TEST_F(SearchTest, SplitsWordsOnLettersAndNumbers) {
    const struct {
        const char* query;
        Ids words;
    } rows[] = {
        {"l'ete", {"l", "ete"}},
        {"jean-luc  ponte", {"jean", "luc", "ponte"}},
        {"\"a*\" or b near(c)", {"a", "or", "b", "near", "c"}},
        {"100%vinyle_2", {"100", "vinyle", "2"}},
        {"山田花子", {"山田花子"}},
        {"e\xCC\x81t\xC3\xA9", {"e\xCC\x81t\xC3\xA9"}}, // a combining accent stays with its letter
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(LibraryStore::searchWords(row.query), row.words);
    }
}

TEST_F(SearchTest, AccentsAndCapitalsFindTheSameThings) {
    auto plain = search("eleonore");
    std::ranges::sort(plain.tracks);
    EXPECT_EQ(plain, (Found{{"s1", "s2", "s4", "s6"}, {"sb1", "sb7"}, {"sa1"}}));
    for (const auto* query : {"ÉLÉONORE", "Eléonore", " éléonore "}) {
        SCOPED_TRACE(query);
        auto found = search(query);
        std::ranges::sort(found.tracks);
        EXPECT_EQ(found, plain);
    }
}

TEST_F(SearchTest, EveryWordMustBeginATokenAndAlbumsTakeTheWholeQuery) {
    const struct {
        const char* query;
        Found found;
    } rows[] = {
        {"ecl", {{"s2"}, {}, {}}},
        {"clat", {{}, {}, {}}},
        {"ponte par", {{"s6"}, {}, {}}},
        {"ponte xyz", {{}, {}, {}}},
        // Albums and artists match the whole normalised text, space or punctuation included.
        {"ete des", {{"s1", "s2", "s6"}, {"sb1"}, {}}},
        {"des ete", {{"s1", "s2", "s6"}, {}, {}}},
        {"L'ÉTÉ", {{"s1", "s2", "s6"}, {"sb1"}, {}}},
        {"jean-luc", {{"s3", "s5"}, {"sb2", "sb3"}, {"sa2"}}},
        {"jean luc", {{"s3", "s5"}, {}, {}}},
        // Albums found by their title come before those found by their artist.
        {"ponte", {{"s3", "s5", "s6"}, {"sb7", "sb2", "sb3"}, {"sa2"}}},
        // "%" and "_" match themselves only.
        {"100%", {{"s3", "s5"}, {"sb2"}, {}}},
        {"a_b", {{}, {"sb5"}, {"sa4"}}},
        // FTS5 operators in the query are plain words: "or" must begin a token like any other.
        {"lumen OR eclat", {{}, {}, {}}},
        {"lumen OR aube", {{"s4"}, {}, {}}},
        {"\"lumen", {{"s3", "s4", "s5"}, {}, {}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        auto found = search(row.query);
        std::ranges::sort(found.tracks);
        EXPECT_EQ(found, row.found);
    }
}

TEST_F(SearchTest, TitleHitsRankAboveArtistHitsAboveGenreHits) {
    // s3 by its title, s4 by its album artist only, s5 by its genre only.
    EXPECT_EQ(search("lumen").tracks, (Ids{"s3", "s4", "s5"}));
}

TEST_F(SearchTest, DownloadedOnlyNarrowsEveryList) {
    store.withConnection([](SQLiteConnection& db) {
        db.exec(
            "INSERT INTO downloads (track_id, state, queued_at) VALUES ('s3', 'done', 0), ('s4', 'done', 0), "
            "('s1', 'paused', 0), ('s6', 'failed', 0)");
    });
    const struct {
        const char* query;
        Found found;
    } rows[] = {
        // sa3 through the album s4 lies on.
        {"lumen", {{"s3", "s4"}, {"sb4"}, {"sa3"}}},
        {"ponte", {{"s3"}, {"sb2"}, {"sa2"}}},
        // sa1 through its own track s4, on another artist's album.
        {"durand", {{"s4"}, {}, {"sa1"}}},
        {"ete", {{}, {}, {}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        auto found = search(row.query, true);
        std::ranges::sort(found.tracks);
        EXPECT_EQ(found, row.found);
    }
}

TEST_F(SearchTest, EachListFailsOnItsOwn) {
    store.withConnection([](SQLiteConnection& db) { db.exec("DROP TABLE search"); });
    EXPECT_EQ(search("ponte"), (Found{{}, {"sb7", "sb2", "sb3"}, {"sa2"}}));
    store.close();
    EXPECT_TRUE(store.search("ponte", true).isEmpty());
}

TEST(SearchLimitsTest, ListsStopAt80TracksThen24AlbumsThen12Artists) {
    test::TempDir dir;
    LibraryStore store(dir / "library.sqlite");
    WireLibraryDelta delta;
    delta.rev = 1;
    for (int i = 0; i < 30; ++i) {
        const auto number = std::to_string(100 + i);
        auto& artist = delta.artists.emplace_back();
        artist.id = "ar" + number;
        artist.name = "Commun " + number;
        auto& album = delta.albums.emplace_back();
        album.id = "al" + number;
        album.title = "Commun " + number;
        album.artistId = artist.id;
    }
    for (int i = 0; i < 100; ++i) {
        auto& track = delta.tracks.emplace_back();
        track.id = "t" + std::to_string(100 + i);
        track.title = "Commun";
        track.codec = track.container = "flac";
        track.artistId = "ar100";
        track.albumId = "al100";
    }
    store.apply(delta);

    const auto results = store.search("commun", false);
    EXPECT_EQ(results.tracks.size(), 80u);
    EXPECT_EQ(results.albums.size(), 24u);
    ASSERT_EQ(results.artists.size(), 12u);
    EXPECT_EQ(results.albums.front().id, "al100");
    EXPECT_EQ(results.artists.back().id, "ar111");
}

} // namespace
} // namespace lyrelle
