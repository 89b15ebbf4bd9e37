/*
 * Runs raw SQL on the connection the store lends through `withConnection`, and gathers the first
 * column of a query's rows as strings.
 */
#include "Support/TableRows.hpp"

namespace lyrelle::test {

Rows tableRows(LibraryStore& store, std::string_view sql) {
    return store.withConnection([&](SQLiteConnection& db) {
        return db.query(sql, {}, [](const SQLRow& row) { return row.text(0); });
    });
}

void execute(LibraryStore& store, std::string_view sql) {
    store.withConnection([&](SQLiteConnection& db) { db.exec(sql); });
}

} // namespace lyrelle::test
