#pragma once

#include "Library/SQLiteConnection.hpp"

#include <cstdint>

namespace lyrelle::test {

// The rows whose stored figures, sort keys or shown names differ from what the joins and counts
// give: albums (figures, artist's name and key, favourite), tracks (album's keys, names and artwork, artist's
// name, favourite, download's state and file) and artists (album and track counts, picture).
std::int64_t staleRows(SQLiteConnection& db);

} // namespace lyrelle::test
