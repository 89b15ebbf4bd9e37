#pragma once

#include "Library/LibraryStore.hpp"

#include <cstdint>
#include <optional>
#include <string>

// Catalogues written straight into the tables, for the store's tests and the benchmarks: no
// synchronisation code is involved, so a fault in the delta writes cannot hide one in the queries.
// Needs no test framework (the benchmarks link it too).
namespace lyrelle::test {

struct ArtistRow {
    std::string id{};
    std::string name{};
};

struct AlbumRow {
    std::string id{};
    std::string title{};
    std::optional<std::int64_t> year{};
    std::optional<std::string> artworkID{};
    std::string artistID{};
    std::optional<std::string> genre{};
    double createdAt = 0;
};

struct TrackRow {
    std::string id{};
    std::string title{};
    std::optional<std::int64_t> trackNo{};
    std::int64_t discNo = 1;
    std::int64_t durationMs = 200000;
    std::optional<std::int64_t> year{};
    std::string codec = "flac";
    std::string container = "flac";
    std::string artistID{};
    std::string albumID{};
    std::optional<std::string> genre{};
    double createdAt = 0;
    std::optional<std::string> assetID{};
    std::optional<std::string> sha256{};
    std::int64_t sizeBytes = 0;
    std::optional<std::int64_t> compatSize{};
    bool removedRemote = false;
};

struct DownloadRow {
    std::string trackID{};
    std::string state{}; // stored as given, so a test can write a text the store does not know
    std::optional<std::string> relativePath{};
    std::optional<std::string> assetID{};
};

// Inserts rows through a connection, normally inside LibraryStore::transaction.
class CatalogueWriter {
public:
    explicit CatalogueWriter(SQLiteConnection& db) : db_(db) {}

    void add(const ArtistRow& row);
    void add(const AlbumRow& row);
    void add(const TrackRow& row);
    void add(const DownloadRow& row);
    void favoriteTrack(const std::string& trackID, double createdAt);
    void favoriteAlbum(const std::string& albumID, double createdAt);

private:
    SQLiteConnection& db_;
};

// The hand-made catalogue of the query tests; its rows and the answers they should give are listed
// in CatalogueBuilder.cpp.
void buildSmallCatalogue(LibraryStore& store);

struct SyntheticCatalogueSize {
    std::int64_t artists = 3000;
    std::int64_t albums = 10000;
    std::int64_t tracks = 100000;
};

// A large catalogue generated from a fixed seed: names mixing accented Latin (ß, ligatures and
// full-width forms among them), Greek, Cyrillic and CJK syllables (voiced kana among them), two-disc albums,
// tracks without number or year, guest artists, some downloads done (a few of them removed on the server),
// some paused, some favourites.
void buildSyntheticCatalogue(LibraryStore& store, SyntheticCatalogueSize size = {});
// The same rows written through `db`, inside the caller's transaction.
void writeSyntheticCatalogue(SQLiteConnection& db, SyntheticCatalogueSize size = {});

} // namespace lyrelle::test
