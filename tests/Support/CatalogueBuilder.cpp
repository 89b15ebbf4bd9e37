/*
 * Fills the library's tables with plain INSERT statements and builds the small catalogue that the
 * query tests read. Row structs carry the values, CatalogueWriter binds them to columns, and the
 * normalised name and title columns are computed here with TextNorm instead of being supplied by
 * the caller. The small catalogue is written in a single store transaction, and its rows refer to
 * each other by text ids, a few of them dangling on purpose. Expected answers in tests depend on
 * these exact values, so changing a row can change several results.
 */
#include "Support/CatalogueBuilder.hpp"

#include "Library/TextNorm.hpp"

namespace lyrelle::test {

// Only the raw name comes from the caller; deriving name_norm here keeps the two columns in step.
void CatalogueWriter::add(const ArtistRow& row) {
    db_.run("INSERT INTO artists (id, name, name_norm) VALUES (?, ?, ?)",
            {row.id, row.name, TextNorm::norm(row.name)});
}

// The optional fields go through SQLValue::of, the required ones are bound directly. Values are
// matched to columns by position, so a new column needs the same place in the column list, the
// placeholders and the values.
void CatalogueWriter::add(const AlbumRow& row) {
    db_.run("INSERT INTO albums (id, title, title_norm, year, artwork_id, artist_id, genre, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {row.id, row.title, TextNorm::norm(row.title), SQLValue::of(row.year),
             SQLValue::of(row.artworkID), row.artistID, SQLValue::of(row.genre), row.createdAt});
}

// Eighteen columns, eighteen placeholders and eighteen values have to stay aligned, since the
// binding is purely positional. Ids of artists and albums are written as given, without a check
// that such rows exist.
void CatalogueWriter::add(const TrackRow& row) {
    db_.run(
        "INSERT INTO tracks (id, title, title_norm, track_no, disc_no, duration_ms, year, codec, container, "
        "artist_id, album_id, genre, created_at, asset_id, sha256, size_bytes, compat_size, removed_remote) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {row.id, row.title, TextNorm::norm(row.title), SQLValue::of(row.trackNo), row.discNo, row.durationMs,
         SQLValue::of(row.year), row.codec, row.container, row.artistID, row.albumID, SQLValue::of(row.genre),
         row.createdAt, SQLValue::of(row.assetID), SQLValue::of(row.sha256), row.sizeBytes,
         SQLValue::of(row.compatSize), SQLValue::of(row.removedRemote)});
}

// The queue time is fixed at 0 for each row, so downloads written here cannot be told apart by
// queued_at.
void CatalogueWriter::add(const DownloadRow& row) {
    db_.run("INSERT INTO downloads (track_id, state, rel_path, asset_id, queued_at) VALUES (?, ?, ?, ?, 0)",
            {row.trackID, row.state, SQLValue::of(row.relativePath), SQLValue::of(row.assetID)});
}

void CatalogueWriter::favoriteTrack(const std::string& trackID, double createdAt) {
    db_.run("INSERT INTO favorite_tracks (track_id, created_at) VALUES (?, ?)", {trackID, createdAt});
}

void CatalogueWriter::favoriteAlbum(const std::string& albumID, double createdAt) {
    db_.run("INSERT INTO favorite_albums (album_id, created_at) VALUES (?, ?)", {albumID, createdAt});
}

// Five artists, four albums, twelve tracks:
// - ar-a "Åsa Lindqvist": albums al-1 "Aurores" (2019, two discs, one unnumbered track, a guest
//   track by ar-c that is downloaded) and al-2 "Brumes" (no year; compat_size 0 on t06, 5000 on t07,
//   t07 paused).
// - ar-b "Bénédicte Aubry": al-3 "Cendres" (2021, no artwork; t08 done and removed on the server,
//   t09 by an artist without row) and al-4 "Dunes" (2005, both tracks favourites).
// - ar-c "Ζωή Καλλέργη": only the guest track t05. ar-d "Orphée Sans": nothing at all.
// - ar-e "山田 花子": t12 on an album without row.
// - t04's downloads row has a state the store does not know.
void buildSmallCatalogue(LibraryStore& store) {
    // One transaction covers the whole catalogue, and the writer borrows its connection, so the
    // writer must not be used after this lambda ends.
    store.transaction([](SQLiteConnection& db) {
        CatalogueWriter writer(db);
        for (const ArtistRow& artist :
             {ArtistRow{"ar-a", "Åsa Lindqvist"}, ArtistRow{"ar-b", "Bénédicte Aubry"},
              ArtistRow{"ar-c", "Ζωή Καλλέργη"}, ArtistRow{"ar-d", "Orphée Sans"},
              ArtistRow{"ar-e", "山田 花子"}}) {
            writer.add(artist);
        }
        // Creation times deliberately differ from id order: newest first gives al-4, al-2, al-3,
        // al-1, whereas the titles sort alphabetically in the same order as the ids.
        writer.add(AlbumRow{.id = "al-1",
                            .title = "Aurores",
                            .year = 2019,
                            .artworkID = "art-1",
                            .artistID = "ar-a",
                            .genre = "Folk",
                            .createdAt = 1000});
        writer.add(AlbumRow{
            .id = "al-2", .title = "Brumes", .artworkID = "art-2", .artistID = "ar-a", .createdAt = 3000});
        writer.add(
            AlbumRow{.id = "al-3", .title = "Cendres", .year = 2021, .artistID = "ar-b", .createdAt = 2000});
        writer.add(AlbumRow{.id = "al-4",
                            .title = "Dunes",
                            .year = 2005,
                            .artworkID = "art-4",
                            .artistID = "ar-b",
                            .createdAt = 4000});

        // Shorthand for a FLAC track with an asset. The duration grows with createdAt, which makes
        // each one distinct: t01 gets 100000 + 1000 * 1 = 101000 ms and t12 gets 112000 ms. The
        // five tracks of al-1 therefore add up to 515000 ms and 5000000 bytes. Year and genre stay
        // unset, and the asset id derives from the track id, as in "as-t01".
        const auto track = [&](const char* id, const char* title, std::optional<std::int64_t> number,
                               std::int64_t disc, const char* artist, const char* album, double createdAt) {
            writer.add(TrackRow{.id = id,
                                .title = title,
                                .trackNo = number,
                                .discNo = disc,
                                .durationMs = 100000 + 1000 * static_cast<std::int64_t>(createdAt),
                                .artistID = artist,
                                .albumID = album,
                                .createdAt = createdAt,
                                .assetID = std::string("as-") + id,
                                .sizeBytes = 1000000});
        };
        track("t01", "Prélude", 1, 1, "ar-a", "al-1", 1);
        track("t02", "Écume", 2, 1, "ar-a", "al-1", 2);
        // A missing number is passed as nullopt, not 0, so that sorting has to deal with a track
        // that has no position.
        track("t03", "Sans numéro", std::nullopt, 1, "ar-a", "al-1", 3);
        // Numbers restart on the second disc, so t04 shares number 1 with t01 and only the disc
        // number separates them.
        track("t04", "Second souffle", 1, 2, "ar-a", "al-1", 4);
        track("t05", "Finale", 2, 2, "ar-c", "al-1", 5);
        // Written out in full because the shorthand cannot set the codec, container or
        // compat_size. Fields left out take the struct defaults: 200000 ms, size 0 and no asset
        // id. The explicit 0 in compatSize is a present value, distinct from the unset one of the
        // other tracks.
        writer.add(TrackRow{.id = "t06",
                            .title = "Brouillard",
                            .trackNo = 1,
                            .codec = "opus",
                            .container = "ogg",
                            .artistID = "ar-a",
                            .albumID = "al-2",
                            .createdAt = 6,
                            .compatSize = 0});
        writer.add(TrackRow{.id = "t07",
                            .title = "Rosée",
                            .trackNo = 2,
                            .codec = "vorbis",
                            .container = "ogg",
                            .artistID = "ar-a",
                            .albumID = "al-2",
                            .createdAt = 7,
                            .compatSize = 5000});
        writer.add(TrackRow{.id = "t08",
                            .title = "Cendre vive",
                            .trackNo = 1,
                            .artistID = "ar-b",
                            .albumID = "al-3",
                            .createdAt = 8,
                            .removedRemote = true});
        // The artist id has no match in artists, so an inner join on artists would lose this track
        // while a left join keeps it.
        track("t09", "Braise", 2, 1, "ar-ghost", "al-3", 9);
        track("t10", "Dune rouge", 1, 1, "ar-b", "al-4", 10);
        track("t11", "Sable", 2, 1, "ar-b", "al-4", 11);
        track("t12", "Orpheline", 1, 1, "ar-e", "al-ghost", 12);

        // The folder is named after the album's artist although the track belongs to ar-c, and
        // "2-02" gives disc and track because the album has two discs. The single-disc paths below
        // carry the track number alone. None of these rows sets an asset id.
        writer.add(DownloadRow{"t05", "done", "Åsa Lindqvist/Aurores/2-02 Finale.flac"});
        writer.add(DownloadRow{"t08", "done", "Bénédicte Aubry/Cendres/01 Cendre vive.flac"});
        writer.add(DownloadRow{"t07", "paused", "Åsa Lindqvist/Brumes/02 Rosée.ogg"});
        writer.add(DownloadRow{"t04", "archived", std::nullopt});

        // Distinct times give the favourites a definite order: t11 is newer than t10, and al-1 is
        // newer than al-3, the reverse of their id order.
        writer.favoriteTrack("t10", 100);
        writer.favoriteTrack("t11", 200);
        writer.favoriteAlbum("al-3", 100);
        writer.favoriteAlbum("al-1", 200);
    });
}

} // namespace lyrelle::test
