#pragma once

#include "Library/SQLiteConnection.hpp"

#include <functional>
#include <span>
#include <string_view>

namespace lyrelle {

// The library database's migrations, oldest first: applying the first N scripts makes version N
// ("PRAGMA user_version"). Version 1 holds every table, index and the full-text table; version 2 adds
// the stored sort keys of the track list, their indexes, the albums' stored figures and the triggers
// that keep both exact.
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

} // namespace lyrelle
