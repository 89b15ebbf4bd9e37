#pragma once

#include "Library/LibraryStore.hpp"
#include "Library/SQLiteError.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// How the store's operations that never throw reach the connection. Internal to LyrelleCore/Library.
namespace lyrelle::storeAccess {

// Runs a read under the store's lock; a database error answers `fallback`.
template <class Result, class Read> Result readOr(LibraryStore& store, Result fallback, Read&& read) {
    try {
        return store.withConnection(std::forward<Read>(read));
    } catch (const SQLiteError&) {
        return fallback;
    }
}

// Runs a write under the store's lock, outside any transaction; a database error is dropped, and
// whatever ran before it stays written.
template <class Write> void writeDroppingErrors(LibraryStore& store, Write&& write) {
    try {
        store.withConnection(std::forward<Write>(write));
    } catch (const SQLiteError&) {
        // The operation answers nothing; its caller goes on as if it had been written.
    }
}

// A statement's text joined from fixed parts: the folder's own SQL texts, chosen by enums and flags;
// no caller text ever becomes SQL, ids and numbers are bound.
inline std::string sql(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const auto part : parts) {
        text += part;
    }
    return text;
}

// A track from a row whose first columns are the track's.
inline Track readTrack(const SQLRow& row) {
    return LibraryStore::decodeTrackRow(row, 0);
}

} // namespace lyrelle::storeAccess
