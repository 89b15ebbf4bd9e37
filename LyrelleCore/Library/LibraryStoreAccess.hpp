#pragma once

#include "Library/LibraryStore.hpp"
#include "Library/SQLiteError.hpp"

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

} // namespace lyrelle::storeAccess
