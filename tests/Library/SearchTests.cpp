/*
 * Checks how LibraryStore splits, folds, matches, ranks and limits a search over tracks, albums
 * and artists. Catalogues mostly enter through store.apply as a delta; direct SQL sets up special
 * states such as downloads, a dropped index or an older index. Tracks are found when every query
 * word begins one of their indexed tokens, in any order, whereas albums and artists must contain
 * the whole normalised query. Results are reduced to ids, and track ids are sorted wherever their
 * rank is not the point. The later tests cover folding beyond Latin accents, the rewriting of an
 * old index and a large generated catalogue.
 */
#include "Library/LibraryStore.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/Fixtures.hpp"
#include "Support/Ids.hpp"
#include "Support/TempDir.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using test::Ids;
using test::idsOf;

// The lists keep the order of the results, and equality compares that order too. A test that cares
// only which tracks were found sorts them first.
struct Found {
    Ids tracks;
    Ids albums;
    Ids artists;

    friend bool operator==(const Found&, const Found&) = default;
    // GoogleTest finds this function by argument lookup and uses it to show the ids when a
    // comparison fails.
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
    // The store is already open here, since members are built before SetUp runs. Each test
    // therefore starts from the same catalogue in a new file.
    void SetUp() override {
        store.apply(
            WireLibraryDelta::fromJson(json::parse(test::fixtureText("Library/search-catalogue.json"))));
    }

    Found search(std::string_view query, bool downloadedOnly = false) {
        const auto results = store.search(query, downloadedOnly);
        return {idsOf(results.tracks), idsOf(results.albums), idsOf(results.artists)};
    }

    // Searching with a new statement adds to the cache, so this count shows from outside whether
    // any SQL was prepared.
    std::size_t cachedStatements() {
        return store.withConnection([](SQLiteConnection& db) { return db.cachedStatementCount(); });
    }

    test::TempDir dir;
    LibraryStore store{dir / "library.sqlite"};
};

TEST_F(SearchTest, QueryWithoutLetterOrNumberRunsNoStatement) {
    const auto before = cachedStatements();
    // The last query consists of LIKE wildcards, a backslash, a quote and the FTS5 star: special
    // to SQL, but holding no letter or number.
    for (const auto* query : {"", "   ", " ?!-- … «»", "%_\\\"*"}) {
        SCOPED_TRACE(query);
        EXPECT_TRUE(store.search(query, false).isEmpty());
    }
    EXPECT_EQ(cachedStatements(), before);
    // The counter-check: a real query does raise the count, so the equality above means something.
    EXPECT_FALSE(store.search("lumen", false).isEmpty());
    EXPECT_GT(cachedStatements(), before);
}

TEST_F(SearchTest, SplitsWordsOnLettersAndNumbers) {
    // The apostrophe, hyphen, percent sign and underscore all separate words, while Japanese text
    // without spaces stays one word. Accents and letter case are not folded at this stage, as the
    // last row shows.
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
    // s4 is found through its own artist although it lies on another artist's album. Neither album
    // title holds the name, so sb1 and sb7 come in through their artist.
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
    // Tracks carry their album's title and artist in the index, so "ete des" also finds s2 "Éclat"
    // through the title of sb1. "100%" becomes the word 100, which begins 1000 as well, so s5 is
    // found while only sb2 contains the percent sign. In "lumen OR aube", s4 supplies "or" through
    // Orchestre.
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
        // Only the tracks are sorted; albums and artists are still compared in the order the
        // search gave them.
        std::ranges::sort(found.tracks);
        EXPECT_EQ(found, row.found);
    }
}

TEST_F(SearchTest, TitleHitsRankAboveArtistHitsAboveGenreHits) {
    // s3 by its title, s4 by its album artist only, s5 by its genre only.
    EXPECT_EQ(search("lumen").tracks, (Ids{"s3", "s4", "s5"}));
}

TEST_F(SearchTest, DownloadedOnlyNarrowsEveryList) {
    // Four tracks get a download row, but only the state done counts. s1 is paused and s6 has
    // failed, so both must drop out of the results below.
    store.withConnection([](SQLiteConnection& db) {
        db.exec(
            "INSERT INTO downloads (track_id, state, queued_at) VALUES ('s3', 'done', 0), ('s4', 'done', 0), "
            "('s1', 'paused', 0), ('s6', 'failed', 0)");
    });
    // For "ponte", s5 has no download, so its album sb3 goes, while s3 keeps sb2 and sa2. For
    // "durand", no track on sb1 is done and sb7 is empty, so no album is left.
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
        // sa4 and sa5 have no track at all.
        {"ana", {{}, {}, {}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        auto found = search(row.query, true);
        std::ranges::sort(found.tracks);
        EXPECT_EQ(found, row.found);
    }
}

TEST_F(SearchTest, ARenamedAlbumIsFoundByItsNewTitleOnly) {
    // The delta carries the album alone. s4 is not in it, yet its index entry holds the album
    // title and has to be rewritten too.
    WireLibraryDelta rename;
    rename.since = 1;
    rename.rev = 2;
    auto& album = rename.albums.emplace_back();
    album.id = "sb4";
    album.title = "Symphonie nocturne";
    album.artistId = "sa3";
    album.rev = 2;
    store.apply(rename);
    EXPECT_EQ(search("symphonie"), (Found{{"s4"}, {"sb4"}, {}}));
    // The old title must be gone from the index, not merely joined by the new one.
    EXPECT_EQ(search("concert"), (Found{}));
}

TEST_F(SearchTest, AQuoteAfterAPrependedLetterStaysText) {
    // U+0D4E is a prepended letter: it forms one character with the quote that follows it.
    const std::string prepended = "\u0D4E";
    // Words are split by whole characters, not code points, so the quote is kept as part of the
    // word.
    EXPECT_EQ(LibraryStore::searchWords(prepended + "\"lumen"), Ids{prepended + "\"lumen"});
    EXPECT_EQ(search(prepended + "\"lumen"), (Found{}));
    // The empty result above proves little, because a failing list comes back empty as well. This
    // gives s1 a title the query should match: if the quote were not escaped it would end the FTS5
    // string early and s1 would not be found.
    store.withConnection([&](SQLiteConnection& db) {
        db.exec("UPDATE search SET title = '" + prepended +
                " lumen' WHERE rowid = (SELECT rowid FROM tracks "
                "WHERE id = 's1')");
    });
    EXPECT_EQ(search(prepended + "\"lum").tracks, (Ids{"s1"}));
}

TEST_F(SearchTest, OnlyTheFirstWordsOfAVeryLongQueryCount) {
    std::string query;
    // Each round adds one word and a space, so the query holds exactly maxSearchWords words and
    // whatever is appended lies beyond the limit.
    for (std::size_t i = 0; i < LibraryStore::maxSearchWords; ++i) {
        query += "lumen ";
    }
    EXPECT_EQ(LibraryStore::searchWords(query + "nowhere").size(), LibraryStore::maxSearchWords);
    // No track has a token beginning with "nowhere", so counting it would empty the list.
    auto found = search(query + "nowhere " + std::string(40'000, 'x'));
    std::ranges::sort(found.tracks);
    EXPECT_EQ(found.tracks, (Ids{"s3", "s4", "s5"}));
    // The substring rules see the query up to its last word kept.
    EXPECT_EQ(search("lumen " + query).artists, Ids{});
    // The distant x still belongs to the query. If the text were cut after "lumen", the artist
    // "Orchestre Lumen" would match.
    EXPECT_EQ(search(std::string("orchestre ") + "lumen" + std::string(40'000, ' ') + "x").artists, Ids{});
}

TEST_F(SearchTest, EachListFailsOnItsOwn) {
    // Only the track list reads this index. The albums and artists are the same as for "ponte"
    // with the index in place.
    store.withConnection([](SQLiteConnection& db) { db.exec("DROP TABLE search"); });
    EXPECT_EQ(search("ponte"), (Found{{}, {"sb7", "sb2", "sb3"}, {"sa2"}}));
    store.close();
    // With the store closed no list can be read, and the search still returns an empty result
    // instead of throwing.
    EXPECT_TRUE(store.search("ponte", true).isEmpty());
}

TEST(SearchLimitsTest, ListsStopAt80TracksThen24AlbumsThen12Artists) {
    test::TempDir dir;
    LibraryStore store(dir / "library.sqlite");
    WireLibraryDelta delta;
    delta.rev = 1;
    // 30 artists, 30 albums and, below, 100 tracks all match "commun", so each list exceeds its
    // limit of 12, 24 or 80. Numbers start at 100 so that every id has three digits and sorts as
    // text in numeric order.
    for (int i = 0; i < 30; ++i) {
        const auto number = std::to_string(100 + i);
        auto& artist = delta.artists.emplace_back();
        artist.id = "ar" + number;
        artist.name = "Commun " + number;
        auto& album = delta.albums.emplace_back();
        album.id = "al" + number;
        album.title = "Commun " + number;
        // The reference to the artist is still valid here: adding an album grows a different list.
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
    // The twelfth artist in order is 100 + 11 = 111, so the limit cuts the end of the sorted list.
    EXPECT_EQ(results.artists.back().id, "ar111");
}

// Titles whose folding goes beyond case and accents on Latin letters.
class FoldedSearchTest : public ::testing::Test {
protected:
    // All seven tracks share one artist and one album, so a query matching either name must return
    // every track, while a title or genre query picks out a single one.
    void SetUp() override {
        WireLibraryDelta delta;
        delta.rev = 1;
        auto& artist = delta.artists.emplace_back();
        artist.id = "ar1";
        artist.name = "Ансамбль Ёлка";
        auto& album = delta.albums.emplace_back();
        album.id = "al1";
        album.title = "Ｌｉｖｅ ａｔ Ｂｕｄôｋａｎ";
        album.artistId = "ar1";
        const std::pair<const char*, const char*> titles[] = {
            {"n1", "Straße der Sehnsucht"}, {"n2", "ﬁnale ﬂeur"},       {"n3", "Йошкар-Ола"},
            {"n4", "Άλφα και Ωμέγα"},       {"n5", "ガンダムのテーマ"}, {"n6", "ぶどうの歌"},
            {"n7", "Œuvre ΐσως"},
        };
        for (const auto& [id, title] : titles) {
            auto& track = delta.tracks.emplace_back();
            track.id = id;
            track.title = title;
            track.codec = track.container = "flac";
            track.artistId = "ar1";
            track.albumId = "al1";
            // id is a const char*, so it is turned into a string to compare its characters rather
            // than its address. Only n1 gets a genre, spelt with a ligature, to show that genres
            // are folded too.
            track.genre = std::string(id) == "n1" ? std::optional<std::string>("Schlaﬂied") : std::nullopt;
        }
        store.apply(delta);
    }

    Ids tracksFound(std::string_view query) {
        auto ids = idsOf(store.search(query, false).tracks);
        std::ranges::sort(ids);
        return ids;
    }

    test::TempDir dir;
    LibraryStore store{dir / "library.sqlite"};
};

const Ids allFolded{"n1", "n2", "n3", "n4", "n5", "n6", "n7"};

TEST_F(FoldedSearchTest, EveryTitleIsFoundByItsOwnTextAndItsFoldedForms) {
    // Each title is sought both as written and in folded forms: ß as ss, ligatures as separate
    // letters, Greek and Cyrillic without marks, kana without voicing marks and in half width.
    // Query and index must fold alike; folding only one side would lose the exact spelling or the
    // folded one.
    const struct {
        const char* query;
        Ids tracks;
    } rows[] = {
        {"Straße", {"n1"}},     {"STRASSE", {"n1"}},    {"strasse sehn", {"n1"}},
        {"schlaflied", {"n1"}}, {"ﬁnale", {"n2"}},      {"finale fleur", {"n2"}},
        {"Йошкар", {"n3"}},     {"йош", {"n3"}},        {"иошкар ола", {"n3"}},
        {"Άλφα", {"n4"}},       {"αλφα ωμεγα", {"n4"}}, {"ΩΜΈΓΑ", {"n4"}},
        {"ガンダム", {"n5"}},   {"カンタム", {"n5"}},   {"ｶﾞﾝﾀﾞﾑ", {"n5"}},
        {"ぶどう", {"n6"}},     {"ふとう", {"n6"}},     {"Œuvre", {"n7"}},
        {"ΐσως", {"n7"}},       {"ισως", {"n7"}},       {"Ёлка", allFolded},
        {"елка", allFolded},    {"Budôkan", allFolded}, {"ｂｕｄｏｋａｎ live", allFolded},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(tracksFound(row.query), row.tracks) << row.query;
    }
}

TEST_F(FoldedSearchTest, AnIndexOfAnOlderStoreIsRewrittenOnceWhenItOpens) {
    // Captures the schema version and the definition of the search table, to show later that only
    // the index contents were rewritten.
    const auto schema = [&](LibraryStore& opened) {
        return opened.withConnection([](SQLiteConnection& db) {
            return std::pair(db.scalarInt("PRAGMA user_version"),
                             db.scalarText("SELECT sql FROM sqlite_master WHERE name = 'search'"));
        });
    };
    const auto before = schema(store);
    // As an older store wrote it: the texts as stored, and no mark of normalised texts.
    store.withConnection([](SQLiteConnection& db) {
        // Refills the index with unfolded text and removes the key 'search.text', whose absence
        // tells the store at its next opening that the index needs rewriting.
        db.exec(
            "DELETE FROM search; INSERT INTO search (rowid, title, artist, album, genre) SELECT t.rowid, "
            "t.title, ar.name || ' ' || ar.name, al.title, coalesce(t.genre, '') FROM tracks t JOIN artists "
            "ar ON ar.id = t.artist_id JOIN albums al ON al.id = t.album_id; DELETE FROM kv WHERE key = "
            "'search.text'");
    });
    // Confirms the old state: "Straße" is indexed with its ß, so the folded query misses it.
    // Without this check the later hits would prove nothing.
    EXPECT_EQ(tracksFound("strasse"), Ids{});
    store.close();

    LibraryStore reopened(dir / "library.sqlite");
    EXPECT_EQ(schema(reopened), before);
    EXPECT_EQ(idsOf(reopened.search("strasse", false).tracks), Ids{"n1"});
    EXPECT_EQ(idsOf(reopened.search("иошкар", false).tracks), Ids{"n3"});
    // One entry for each of the seven tracks: the rewrite replaced the old entries instead of
    // adding to them.
    EXPECT_EQ(reopened.withConnection(
                  [](SQLiteConnection& db) { return db.scalarInt("SELECT count(*) FROM search"); }),
              7);
}

TEST(SyntheticSearch, EveryTrackIsFoundByItsOwnTitle) {
    test::TempDir dir;
    LibraryStore store(dir / "library.sqlite");
    test::buildSyntheticCatalogue(store, {.artists = 30, .albums = 100, .tracks = 1000});
    const auto tracks = store.withConnection([](SQLiteConnection& db) {
        // Tracks marked as removed are left out, so the list holds only those that a search is
        // expected to return.
        return db.query("SELECT id, title FROM tracks WHERE removed_remote = 0", {},
                        [](const SQLRow& row) { return std::pair(row.text(0), row.text(1)); });
    });
    // All the entries are rebuilt in a single transaction, so the loop below searches an index
    // written by reindexSearch itself.
    store.transaction([&](SQLiteConnection& db) {
        std::vector<std::string> ids;
        for (const auto& [id, title] : tracks) {
            ids.push_back(id);
        }
        LibraryStore::reindexSearch(db, ids, {}, {});
    });
    std::vector<std::string> missed;
    for (const auto& [id, title] : tracks) {
        // The track list is cut at 80, so a track must not only match its own title but also rank
        // high enough to be in it.
        const Ids found = idsOf(store.search(title, false).tracks);
        if (std::ranges::find(found, id) == found.end()) {
            missed.push_back(id + " " + title);
        }
    }
    // Guards against passing on an empty or thin catalogue, for which no track could be missed.
    EXPECT_GT(tracks.size(), 900u);
    EXPECT_EQ(missed, std::vector<std::string>{});
}

} // namespace
} // namespace lyrelle
