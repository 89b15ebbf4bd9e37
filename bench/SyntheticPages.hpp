#pragma once

// The synthetic catalogue of tests/Support as the server would send it in a full pull: read back
// from a scratch database into Wire values and cut into pages. Header-only, shared by the catalogue
// write and search benchmarks.

#include "Library/LibraryStore.hpp"
#include "Server/WireLibraryDelta.hpp"
#include "Support/CatalogueBuilder.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace lyrelle::bench {

// Every track also gets the genre `commonGenre`, a word that matches every track of the index.
inline constexpr const char* commonGenre = "Musique";

struct SyntheticCatalogue {
    std::vector<WireArtist> artists;
    std::vector<WireAlbum> albums;
    std::vector<WireTrack> tracks;
};

// The catalogue of `source` as the server would send it.
inline SyntheticCatalogue readCatalogue(LibraryStore& source) {
    SyntheticCatalogue catalogue;
    source.withConnection([&](SQLiteConnection& db) {
        catalogue.artists =
            db.query("SELECT id, name FROM artists ORDER BY rowid", {}, [](const SQLRow& row) {
                WireArtist artist;
                artist.id = row.text(0);
                artist.name = row.text(1);
                artist.rev = 1;
                return artist;
            });
        catalogue.albums = db.query(
            "SELECT id, title, year, artwork_id, artist_id, genre, created_at FROM albums ORDER BY rowid", {},
            [](const SQLRow& row) {
                WireAlbum album;
                album.id = row.text(0);
                album.title = row.text(1);
                album.year = row.optInt(2);
                album.artworkId = row.string(3);
                album.artistId = row.text(4);
                album.genre = row.string(5);
                album.createdAt = row.date(6);
                album.rev = 1;
                return album;
            });
        catalogue.tracks =
            db.query("SELECT id, title, track_no, disc_no, duration_ms, year, codec, container, artist_id, "
                     "album_id, created_at, asset_id, size_bytes FROM tracks ORDER BY rowid",
                     {}, [](const SQLRow& row) {
                         WireTrack track;
                         track.id = row.text(0);
                         track.title = row.text(1);
                         track.trackNo = row.optInt(2);
                         track.discNo = row.integer(3);
                         track.durationMs = row.integer(4);
                         track.year = row.optInt(5);
                         track.codec = row.text(6);
                         track.container = row.text(7);
                         track.sampleRate = 44100;
                         track.bitDepth = 16;
                         track.channels = 2;
                         track.bitrate = 1000000;
                         track.webPlayable = "yes";
                         track.compatState = track.codec == "opus" ? "ready" : "none";
                         track.artistId = row.text(8);
                         track.albumId = row.text(9);
                         track.genre = commonGenre;
                         track.lyricsState = "none";
                         track.createdAt = row.date(10);
                         track.file = WireFile{.assetId = row.text(11),
                                               .sha256 = std::string(64, 'a'),
                                               .sizeBytes = row.integer(12),
                                               .mime = "audio/flac"};
                         if (track.codec == "opus") {
                             track.compat = WireFile{.assetId = "c" + track.file->assetId,
                                                     .sha256 = std::nullopt,
                                                     .sizeBytes = 4000000,
                                                     .mime = "audio/mp4"};
                         }
                         track.rev = 1;
                         return track;
                     });
    });
    return catalogue;
}

inline SyntheticCatalogue readSyntheticCatalogue(const std::filesystem::path& scratch) {
    LibraryStore source(scratch);
    test::buildSyntheticCatalogue(source);
    return readCatalogue(source);
}

// Page p carries the p-th slice of the albums and of the tracks (an album and its tracks travel
// together) and the artists seen there first, as the server's revision order would have it: an
// artist is created on the server before the first album or track that names it. Artists that
// nothing names come in the last page.
inline std::vector<WireLibraryDelta> pagesOf(const SyntheticCatalogue& catalogue, std::size_t pageCount) {
    std::vector<WireLibraryDelta> pages(pageCount);
    const auto sliceOf = [&](std::size_t index, std::size_t size) { return index * pageCount / size; };
    std::unordered_map<std::string, std::size_t> firstPage;
    for (std::size_t i = 0; i < catalogue.albums.size(); ++i) {
        const auto page = sliceOf(i, catalogue.albums.size());
        pages[page].albums.push_back(catalogue.albums[i]);
        firstPage.emplace(catalogue.albums[i].artistId, page);
    }
    for (std::size_t i = 0; i < catalogue.tracks.size(); ++i) {
        const auto page = sliceOf(i, catalogue.tracks.size());
        pages[page].tracks.push_back(catalogue.tracks[i]);
        const auto [known, added] = firstPage.emplace(catalogue.tracks[i].artistId, page);
        if (!added && known->second > page) {
            known->second = page;
        }
    }
    for (const auto& artist : catalogue.artists) {
        const auto known = firstPage.find(artist.id);
        pages[known == firstPage.end() ? pageCount - 1 : known->second].artists.push_back(artist);
    }
    for (std::size_t page = 0; page < pageCount; ++page) {
        pages[page].since = static_cast<std::int64_t>(page);
        pages[page].rev = static_cast<std::int64_t>(page + 1);
        pages[page].more = page + 1 < pageCount;
    }
    return pages;
}

template <class Work> double elapsedMs(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace lyrelle::bench
