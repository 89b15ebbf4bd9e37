#pragma once

#include "Library/AlbumSort.hpp"
#include "Library/TrackSort.hpp"

#include <cstddef>
#include <string_view>

// The three shared SELECT forms of the catalogue, each read by one row reader of LibraryStore
// (decodeTrackRow, decodeAlbumRow, decodeArtistRow). Queries append fixed clauses to them, so each
// combination of arguments always yields the same text and reuses one cached statement.
namespace lyrelle::CatalogueSelects {

// 29 columns, all stored on the track's row and kept exact by the schema's triggers: what it shows
// of its artist and album (names, album title, artwork), whether it is a favourite and its
// download's state and file. A page reads nothing but its own rows.
inline constexpr std::string_view track =
    "SELECT t.id, t.title, t.track_no, t.disc_no, t.duration_ms, t.year, t.codec, t.container, "
    "t.sample_rate, "
    "t.bit_depth, t.channels, t.bitrate,\n"
    "  t.artist_id, t.artist_name, t.album_id, t.album_title, t.album_artist_name, t.album_artwork_id, "
    "t.genre, t.lyrics_state,\n"
    "  t.asset_id, t.sha256, t.size_bytes, t.mime, t.compat_size, t.favorite, t.download_state, "
    "t.download_path, t.removed_remote\n"
    "FROM tracks t";

// 12 columns; the figures, the artist's name and the favourite mark are the album's stored ones,
// which the schema's triggers keep exact. The last, the number of downloaded tracks, is aliased dl for the
// downloaded-only filters.
inline constexpr std::string_view album =
    "SELECT al.id, al.title, al.year, al.artwork_id, al.artist_id, al.artist_name, al.genre, "
    "al.created_at,\n"
    "  al.track_count,\n"
    "  al.duration_ms,\n"
    "  al.favorite,\n"
    "  al.downloaded_count AS dl\n"
    "FROM albums al";

// 5 columns, all stored on the artist's row: its album and track counts, and the artwork of its
// album with the highest year among those that have one.
inline constexpr std::string_view artist =
    "SELECT a.id, a.name, a.album_count, a.track_count, a.artwork_id FROM artists a";

// What makes an artist (a) listed: an album or a track of its own, as its stored counts say.
inline constexpr std::string_view listedArtist = " WHERE a.album_count > 0 OR a.track_count > 0";

// The track list's sort keys, as stored on each track (a NULL of the joined album or album artist
// reads -1e999, which sorts as NULL does), ending with the rowid so that no two rows tie: the index
// of each order yields them as they are, and a page starts after a row by comparing them. They
// order as the album artist's name, the album's year and title, disc and number (artist); the title
// (title); newest first, then album title, disc and number (recent).
constexpr std::string_view trackKeys(TrackSort sort) {
    switch (sort) {
    case TrackSort::artist:
        return "t.album_artist_key, t.album_year_key, t.album_title_key, t.disc_no, t.track_no_key, t.rowid";
    case TrackSort::title:
        return "t.title_norm, t.rowid";
    case TrackSort::recent:
        return "t.newest_key, t.album_title_key, t.disc_no, t.track_no_key, t.rowid";
    }
    return "t.title_norm, t.rowid";
}

// How many keys trackKeys names.
constexpr std::size_t trackKeyCount(TrackSort sort) {
    switch (sort) {
    case TrackSort::artist:
        return 6;
    case TrackSort::title:
        return 2;
    case TrackSort::recent:
        return 5;
    }
    return 2;
}

// What follows " ORDER BY " in the album grid.
constexpr std::string_view albumOrder(AlbumSort sort) {
    switch (sort) {
    case AlbumSort::artist:
        return "al.artist_key, al.year, al.title_norm";
    case AlbumSort::title:
        return "al.title_norm";
    case AlbumSort::year:
        return "al.year DESC, al.title_norm";
    case AlbumSort::recent:
        return "al.created_at DESC, al.title_norm";
    }
    return "al.title_norm";
}

} // namespace lyrelle::CatalogueSelects
