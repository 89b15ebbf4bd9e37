// The catalogue delta writes on the synthetic catalogue (3,000 artists, 10,000 albums, 100,000
// tracks), each against a plain form of the same work in the same run:
// - a full pull in 100 pages through LibraryStore::apply (writeLibraryDelta with its search
//   indexing, one transaction per page) against plain prepared INSERTs of the same rows into the
//   same tables, the search table included, in one transaction;
// - pruning 10,000 tracks against 50,000 playlist entries, against the same tracks deleted with one
//   plain statement per table.

#include "BenchReport.hpp"
#include "Library/TextNorm.hpp"
#include "Support/TempDir.hpp"
#include "SyntheticPages.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace lyrelle {
namespace {

// The rows of the catalogue inserted as they are, with their search rows, in one transaction.
void insertPlainly(LibraryStore& store, const bench::SyntheticCatalogue& catalogue,
                   const std::unordered_map<std::string, std::string>& artistNames,
                   const std::unordered_map<std::string, const WireAlbum*>& albums) {
    store.transaction([&](SQLiteConnection& db) {
        for (const auto& artist : catalogue.artists) {
            db.run("INSERT INTO artists (id, name, name_norm, rev) VALUES (?,?,?,?)",
                   {artist.id, artist.name, TextNorm::norm(artist.name), artist.rev});
        }
        for (const auto& album : catalogue.albums) {
            db.run(
                "INSERT INTO albums (id, title, title_norm, year, artwork_id, artist_id, genre, created_at, "
                "rev) VALUES (?,?,?,?,?,?,?,?,?)",
                {album.id, album.title, TextNorm::norm(album.title), SQLValue::of(album.year),
                 SQLValue::of(album.artworkId), album.artistId, SQLValue::of(album.genre),
                 album.createdAt.secondsSince1970, album.rev});
        }
        for (const auto& track : catalogue.tracks) {
            db.run(
                "INSERT INTO tracks (id, title, title_norm, track_no, disc_no, duration_ms, year, codec, "
                "container, sample_rate, bit_depth, channels, bitrate, web_playable, compat_state, "
                "artist_id, "
                "album_id, genre, lyrics_state, created_at, asset_id, sha256, size_bytes, mime, compat_size, "
                "removed_remote, rev) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,?)",
                {track.id,
                 track.title,
                 TextNorm::norm(track.title),
                 SQLValue::of(track.trackNo),
                 track.discNo,
                 track.durationMs,
                 SQLValue::of(track.year),
                 track.codec,
                 track.container,
                 SQLValue::of(track.sampleRate),
                 SQLValue::of(track.bitDepth),
                 SQLValue::of(track.channels),
                 SQLValue::of(track.bitrate),
                 track.webPlayable,
                 track.compatState,
                 track.artistId,
                 track.albumId,
                 SQLValue::of(track.genre),
                 SQLValue::of(track.lyricsState),
                 track.createdAt.secondsSince1970,
                 track.file->assetId,
                 SQLValue::of(track.file->sha256),
                 track.file->sizeBytes,
                 SQLValue::of(track.file->mime),
                 track.compat ? SQLValue(track.compat->sizeBytes) : SQLValue(),
                 track.rev});
            const auto* album = albums.at(track.albumId);
            db.run("INSERT INTO search (rowid, title, artist, album, genre) VALUES (?,?,?,?,?)",
                   {db.lastInsertRowID(), track.title,
                    artistNames.at(track.artistId) + " " + artistNames.at(album->artistId), album->title,
                    track.genre.value_or("")});
        }
    });
}

// 500 playlists of 100 entries over the whole catalogue, every tenth entry on a track that goes.
void addPlaylists(LibraryStore& store, const bench::SyntheticCatalogue& catalogue) {
    store.transaction([&](SQLiteConnection& db) {
        std::size_t next = 0;
        for (int list = 0; list < 500; ++list) {
            // Appended rather than "p" + to_string: GCC 12 misreads the latter as an overlapping copy.
            std::string id = "p";
            id += std::to_string(list);
            db.run("INSERT INTO playlists (id, name, created_at, updated_at) VALUES (?, ?, 0, 0)", {id, id});
            for (int position = 0; position < 100; ++position) {
                next = (next + 7919) % catalogue.tracks.size();
                db.run("INSERT INTO playlist_entries (entry_id, playlist_id, track_id, position) VALUES "
                       "(?,?,?,?)",
                       {id + "-" + std::to_string(position), id, catalogue.tracks[next].id, position});
            }
        }
    });
}

int run(const std::filesystem::path& dir) {
    const auto catalogue = bench::readSyntheticCatalogue(dir / "source.sqlite");
    const auto pages = bench::pagesOf(catalogue, 100);

    LibraryStore pulled(dir / "pulled.sqlite");
    const double pullMs = bench::elapsedMs([&] {
        for (const auto& page : pages) {
            pulled.apply(page);
        }
    });

    std::unordered_map<std::string, std::string> artistNames;
    for (const auto& artist : catalogue.artists) {
        artistNames.emplace(artist.id, artist.name);
    }
    std::unordered_map<std::string, const WireAlbum*> albums;
    for (const auto& album : catalogue.albums) {
        albums.emplace(album.id, &album);
    }
    LibraryStore plain(dir / "plain.sqlite");
    const double plainMs = bench::elapsedMs([&] { insertPlainly(plain, catalogue, artistNames, albums); });
    bench::report("full pull, 100,000 tracks in 100 pages", pullMs, "ms", plainMs, "ratio <=", 3);

    // Every tenth track disappears from the server.
    LibraryStore::CatalogueIDs kept;
    std::vector<std::string> gone;
    for (std::size_t i = 0; i < catalogue.tracks.size(); ++i) {
        if (i % 10 == 3) {
            gone.push_back(catalogue.tracks[i].id);
        } else {
            kept.tracks.insert(catalogue.tracks[i].id);
        }
    }
    for (const auto& album : catalogue.albums) {
        kept.albums.insert(album.id);
    }
    for (const auto& artist : catalogue.artists) {
        kept.artists.insert(artist.id);
    }
    addPlaylists(pulled, catalogue);
    addPlaylists(plain, catalogue);
    const double pruneMs = bench::elapsedMs([&] { pulled.prune(kept); });
    const double plainDeleteMs = bench::elapsedMs([&] {
        plain.transaction([&](SQLiteConnection& db) {
            db.exec("CREATE TEMP TABLE gone (id TEXT PRIMARY KEY)");
            for (const auto& id : gone) {
                db.run("INSERT INTO gone (id) VALUES (?)", {id});
            }
            db.exec(
                "DELETE FROM search WHERE rowid IN (SELECT t.rowid FROM tracks t JOIN gone g ON g.id = t.id);"
                "DELETE FROM tracks WHERE id IN (SELECT id FROM gone);"
                "DELETE FROM playlist_entries WHERE track_id IN (SELECT id FROM gone);"
                "DROP TABLE gone;");
        });
    });
    bench::report("prune 10,000 of 100,000 tracks, 50,000 playlist entries", pruneMs, "ms", plainDeleteMs,
                  "report", 0);

    const auto left = pulled.withConnection([](SQLiteConnection& db) {
        return std::to_string(db.scalarInt("SELECT count(*) FROM tracks").value_or(0)) + " tracks, " +
               std::to_string(db.scalarInt("SELECT count(*) FROM playlist_entries").value_or(0)) +
               " entries, " + std::to_string(db.scalarInt("SELECT count(*) FROM search").value_or(0)) +
               " search rows left\n";
    });
    std::fputs(("  after prune: " + left).c_str(), stdout);
    return 0;
}

} // namespace
} // namespace lyrelle

int main() {
    try {
        const lyrelle::test::TempDir dir;
        return lyrelle::run(dir.path());
    } catch (const std::exception& error) {
        std::fputs((std::string("failed: ") + error.what() + "\n").c_str(), stderr);
        return 1;
    }
}
