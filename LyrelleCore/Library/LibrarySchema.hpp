#pragma once

#include "Library/SQLiteConnection.hpp"

#include <span>
#include <string_view>

namespace lyrelle {

// The library database's migrations, oldest first: applying the first N scripts makes version N
// ("PRAGMA user_version"). There is one: version 1, every table, index and the full-text table.
std::span<const std::string_view> libraryMigrations();

// Brings a freshly opened database to the current version. A database whose version is above 0 is
// left as it is, a later version included. Otherwise every script and the new version are written
// in one transaction, so a failure leaves the file empty at version 0. Throws SQLiteError.
// `migrations` is the list to apply; only tests pass another one.
void migrate(SQLiteConnection& db, std::span<const std::string_view> migrations = libraryMigrations());

} // namespace lyrelle
