/*
 * Recomputes the copied and counted columns of albums, tracks and artists from their source tables
 * and adds up the rows that disagree, so 0 means that every checked column is up to date. A row
 * with several wrong columns counts once within its query, since the conditions are joined with
 * OR.
 */
#include "Support/StaleRows.hpp"

namespace lyrelle::test {

// IS NOT treats two NULLs as equal and NULL against a value as different, where != would give NULL
// and pass over the row. The LEFT JOINs keep albums and tracks whose parent is absent in the
// check.
std::int64_t staleRows(SQLiteConnection& db) {
    // A count always yields one row, so the results can be dereferenced. The literal -1e999
    // overflows to minus infinity, the stored key for a missing value, which sorts before real
    // numbers and text. An artist's picture comes from the latest album that has one: with artwork
    // in 1990 and none in 2001, the 1990 one is expected.
    return *db.scalarInt(
               "SELECT count(*) FROM albums al LEFT JOIN artists aar ON aar.id = al.artist_id "
               "WHERE al.track_count IS NOT (SELECT count(*) FROM tracks t WHERE t.album_id = al.id) "
               "OR al.duration_ms IS NOT (SELECT coalesce(sum(t.duration_ms), 0) FROM tracks t "
               "WHERE t.album_id = al.id) "
               "OR al.downloaded_count IS NOT (SELECT count(*) FROM tracks t WHERE t.album_id = al.id "
               "AND EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = t.id AND d.state = 'done')) "
               "OR al.artist_name IS NOT coalesce(aar.name, '') OR al.artist_key IS NOT aar.name_norm "
               "OR al.favorite IS NOT EXISTS (SELECT 1 FROM favorite_albums f WHERE f.album_id = al.id)") +
           *db.scalarInt(
               "SELECT count(*) FROM tracks t LEFT JOIN albums al ON al.id = t.album_id "
               "LEFT JOIN artists aar ON aar.id = al.artist_id "
               "LEFT JOIN artists ar ON ar.id = t.artist_id "
               "WHERE t.album_artist_key IS NOT coalesce(aar.name_norm, -1e999) "
               "OR t.album_year_key IS NOT coalesce(al.year, -1e999) "
               "OR t.album_title_key IS NOT coalesce(al.title_norm, -1e999) "
               "OR t.album_title IS NOT coalesce(al.title, '') "
               "OR t.album_artist_name IS NOT coalesce(aar.name, '') "
               "OR t.album_artwork_id IS NOT al.artwork_id "
               "OR t.artist_name IS NOT coalesce(ar.name, '') "
               "OR t.favorite IS NOT EXISTS (SELECT 1 FROM favorite_tracks f WHERE f.track_id = t.id) "
               "OR t.download_state IS NOT (SELECT state FROM downloads d WHERE d.track_id = t.id) "
               "OR t.download_path IS NOT (SELECT rel_path FROM downloads d WHERE d.track_id = t.id)") +
           *db.scalarInt("SELECT count(*) FROM artists a "
                         "WHERE a.album_count IS NOT (SELECT count(*) FROM albums WHERE artist_id = a.id) "
                         "OR a.track_count IS NOT (SELECT count(*) FROM tracks WHERE artist_id = a.id) "
                         "OR a.artwork_id IS NOT (SELECT artwork_id FROM albums WHERE artist_id = a.id "
                         "AND artwork_id IS NOT NULL ORDER BY year DESC LIMIT 1)");
}

} // namespace lyrelle::test
