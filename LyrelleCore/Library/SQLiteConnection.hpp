#pragma once

#include "Library/SQLRow.hpp"
#include "Library/SQLValue.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lyrelle {

// One open SQLite database with its prepared statements cached by SQL text.
//
// Threading: no lock of its own. Its owner calls it from one thread at a time (LibraryStore under
// its mutex), so the handle is opened without SQLite's own mutex, which would otherwise be taken
// and released for every column of every row read. Nothing here blocks
// beyond SQLite's own busy wait of at most 5 s on a locked database.
//
// Every operation except close and lastInsertRowID throws SQLiteError; after close each one throws
// SQLiteError 21 "closed". Statements never leave the object: rows are handed to a callback while
// stepping, so flushing the cache can never pull a statement from under a caller.
class SQLiteConnection {
public:
    // Opens or creates the file: read-write, create, no mutex; WAL journal, synchronous NORMAL,
    // foreign keys off, temporary tables in memory.
    explicit SQLiteConnection(const std::filesystem::path& path);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    // Finalizes every cached statement and closes the handle. A second call does nothing. Not to be
    // called from inside a row callback.
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // One or more statements without parameters.
    void exec(std::string_view sql);
    // One statement stepped once; the rows it changed. A statement that yields a row succeeds too.
    std::int64_t run(std::string_view sql, SQLParameters parameters = {});
    // Column 0 of the first row; none when there is no row (scalarText: also when it is NULL).
    std::optional<std::int64_t> scalarInt(std::string_view sql, SQLParameters parameters = {});
    std::optional<std::string> scalarText(std::string_view sql, SQLParameters parameters = {});

    // Every row mapped through `map` (SQLRow -> value), in row order. An exception from `map` stops
    // the stepping and passes on; no row is returned then. `map` may run other statements, but not
    // the one being stepped (that throws SQLiteError 21 "statement in use"). Room for
    // `expectedRows` is made at once: a large row type would otherwise be moved at each growth.
    template <class Map>
    auto query(std::string_view sql, SQLParameters parameters, Map&& map, std::size_t expectedRows = 0)
        -> std::vector<std::invoke_result_t<Map&, const SQLRow&>> {
        std::vector<std::invoke_result_t<Map&, const SQLRow&>> rows;
        rows.reserve(expectedRows);
        forEachRow(sql, parameters, [&](const SQLRow& row) { rows.push_back(std::invoke(map, row)); });
        return rows;
    }

    // Runs `body` between "BEGIN IMMEDIATE" and "COMMIT" and returns its result. When the body or
    // the commit throws, the transaction is rolled back (a failing rollback is ignored) and the
    // exception passes on; when BEGIN fails there is nothing to roll back. The result is returned by
    // value, never as a reference into what the body may have left.
    template <class Body> auto transaction(Body&& body) -> std::remove_cvref_t<std::invoke_result_t<Body&>> {
        exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
                std::invoke(body);
                exec("COMMIT");
            } else {
                auto result = std::invoke(body);
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            rollbackIgnoringErrors();
            throw;
        }
    }

    // sqlite3_last_insert_rowid; 0 when closed.
    std::int64_t lastInsertRowID() const;

    // Diagnostics for tests: how many statements the cache holds, and the one cached for a text.
    std::size_t cachedStatementCount() const { return cache_.size(); }
    const sqlite3_stmt* cachedStatement(std::string_view sql) const;

private:
    struct HandleCloser {
        void operator()(sqlite3* handle) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    using RowCallback = std::function<void(const SQLRow&)>;

    // A cached statement, reset and with its bindings cleared, then bound to `parameters`.
    sqlite3_stmt* prepare(std::string_view sql, SQLParameters parameters);
    void bind(sqlite3_stmt* statement, SQLParameters parameters);
    // Steps every row of the statement into `onRow`; resets the statement however it ends.
    void forEachRow(std::string_view sql, SQLParameters parameters, const RowCallback& onRow);
    void rollbackIgnoringErrors() noexcept;
    [[noreturn]] void fail(int code) const;

    std::unique_ptr<sqlite3, HandleCloser> handle_;
    std::unordered_map<std::string, Statement, TextHash, std::equal_to<>> cache_;
    // Statements being stepped by forEachRow, innermost last; flushing the cache spares them.
    std::vector<sqlite3_stmt*> stepping_;
};

} // namespace lyrelle
