#pragma once

#include "Library/SQLiteConnection.hpp"

#include <functional>
#include <span>
#include <string_view>

namespace lyrelle {

// The library database's migrations, oldest first: applying the first N scripts makes version N
// ("PRAGMA user_version"). Version 1 holds every table, index and the full-text table; version 2 adds
// the stored sort keys of the track list, their indexes, the albums' stored figures and the triggers
// that keep both exact; version 3 adds what each track shows of its artist and album, each album's
// artist name and key with an index for each order of the album grid, and each artist's figures,
// kept by the triggers that replace those of version 2; version 4 replaces those triggers with ones
// that write no row whose stored values would not change.
std::span<const std::string_view> libraryMigrations();

// Brings a freshly opened database to the current version: the scripts past its version and the new
// version are written in one transaction, so a failure or a crash leaves it at its former version. A
// database at the current version or above is left as it is. When a store that already had a version
// cannot be brought forward, its catalogue (artists, albums, tracks, their search rows and the
// revision the last pull reached) is emptied and the scripts run again in one transaction: the next
// synchronisation pulls the catalogue whole. Throws SQLiteError when that fails too, or when a new
// file cannot be given its first version (it then stays at version 0, empty).
// `migrations` is the list to apply and `afterScript` is told each version reached inside the
// transaction; only tests pass them.
void migrate(SQLiteConnection& db, std::span<const std::string_view> migrations = libraryMigrations(),
             const std::function<void(std::size_t)>& afterScript = {});

// The indexes of the orders of the track list and the album grid: a first pull drops them while it
// fills an empty catalogue and creates them once at its end, which costs far less than keeping them
// row by row. Creating them does nothing where they exist. Both throw SQLiteError.
void dropListOrderIndexes(SQLiteConnection& db);
void createListOrderIndexes(SQLiteConnection& db);

} // namespace lyrelle
