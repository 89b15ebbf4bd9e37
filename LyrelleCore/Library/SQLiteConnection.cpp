/*
 * Runs SQL on one SQLite handle and keeps each prepared statement for reuse under its exact text.
 * run and forEachRow both obtain their statement from prepare, which resets, clears and binds it;
 * the scalar readers and query go through forEachRow. While forEachRow steps a statement,
 * stepping_ lists it, so a nested call can neither restart it nor flush it from the cache. exec
 * bypasses the cache, and transaction uses it for BEGIN, COMMIT and ROLLBACK.
 */
#include "Library/SQLiteConnection.hpp"

#include "Library/SQLiteError.hpp"

#include <algorithm>
#include <climits>
#include <sqlite3.h>

namespace lyrelle {
namespace {

// Read-write, create, multi-thread ("no mutex"): the owner never uses the handle from two threads at
// once.
constexpr int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int busyTimeoutMilliseconds = 5000;
// Past this many statements the whole cache is finalized before the next one is stored.
constexpr std::size_t cacheFlushThreshold = 200;
// Run at every open: WAL mode is stored in the database file, but the other three settings last
// only as long as the connection.
constexpr std::string_view connectionPragmas =
    "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = OFF; "
    "PRAGMA temp_store = MEMORY;";

struct SQLiteFree {
    void operator()(char* text) const { sqlite3_free(text); }
};

// Merges the lambdas in bind into one visitor; a storage type that none of them accepts does not
// compile.
template <class... Visitors> struct Overloaded : Visitors... { using Visitors::operator()...; };

} // namespace

void SQLiteConnection::HandleCloser::operator()(sqlite3* handle) const {
    sqlite3_close_v2(handle);
}

void SQLiteConnection::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

SQLiteConnection::SQLiteConnection(const std::filesystem::path& path) {
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &opened, openFlags, nullptr);
    // SQLite usually hands out a handle even when opening fails. Owning it before the check gets
    // it closed on the throw and lets its message be read.
    handle_.reset(opened);
    if (result != SQLITE_OK || !handle_) {
        throw SQLiteError(result, handle_ ? sqlite3_errmsg(handle_.get()) : "cannot open");
    }
    sqlite3_busy_timeout(handle_.get(), busyTimeoutMilliseconds);
    exec(connectionPragmas);
}

SQLiteConnection::~SQLiteConnection() {
    close();
}

void SQLiteConnection::close() {
    // Statements go before the handle: sqlite3_close_v2 would otherwise put off the real closing
    // until the last one is finalized.
    cache_.clear();
    handle_.reset();
}

void SQLiteConnection::exec(std::string_view sql) {
    if (!handle_) {
        throw SQLiteError::closed();
    }
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
    const std::string text(sql);
    char* message = nullptr;
    const int result = sqlite3_exec(handle_.get(), text.c_str(), nullptr, nullptr, &message);
    const std::unique_ptr<char, SQLiteFree> ownedMessage(message);
    if (result != SQLITE_OK) {
        throw SQLiteError(result, message ? message : "error");
    }
}

std::int64_t SQLiteConnection::run(std::string_view sql, SQLParameters parameters) {
    sqlite3_stmt* statement = prepare(sql, parameters);
    const int result = sqlite3_step(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        // Built before the reset, while the handle's message still belongs to the failed step.
        const SQLiteError error(result, sqlite3_errmsg(handle_.get()));
        sqlite3_reset(statement);
        throw error;
    }
    // A statement that gave a row is unfinished until this reset, so the count is read afterwards.
    sqlite3_reset(statement);
    return sqlite3_changes64(handle_.get());
}

std::optional<std::int64_t> SQLiteConnection::scalarInt(std::string_view sql, SQLParameters parameters) {
    std::optional<std::int64_t> first;
    bool seen = false;
    // Later rows are stepped too, but ignored. The flag, not `first`, marks the first row, as
    // scalarText may read a NULL there and must not take the second row's text instead.
    forEachRow(sql, parameters, [&](const SQLRow& row) {
        if (!std::exchange(seen, true)) {
            first = row.integer(0);
        }
    });
    return first;
}

std::optional<std::string> SQLiteConnection::scalarText(std::string_view sql, SQLParameters parameters) {
    std::optional<std::string> first;
    bool seen = false;
    forEachRow(sql, parameters, [&](const SQLRow& row) {
        if (!std::exchange(seen, true)) {
            first = row.string(0);
        }
    });
    return first;
}

std::int64_t SQLiteConnection::lastInsertRowID() const {
    return handle_ ? sqlite3_last_insert_rowid(handle_.get()) : 0;
}

const sqlite3_stmt* SQLiteConnection::cachedStatement(std::string_view sql) const {
    const auto found = cache_.find(sql);
    return found == cache_.end() ? nullptr : found->second.get();
}

sqlite3_stmt* SQLiteConnection::prepare(std::string_view sql, SQLParameters parameters) {
    sqlite3_stmt* statement = nullptr;
    if (const auto found = cache_.find(sql); found != cache_.end()) {
        statement = found->second.get();
        if (std::ranges::find(stepping_, statement) != stepping_.end()) {
            throw SQLiteError(SQLITE_MISUSE, "statement in use");
        }
        sqlite3_reset(statement);
        // A reset keeps the old bindings. Clearing them makes a parameter that this call leaves
        // out NULL, not the previous call's value.
        sqlite3_clear_bindings(statement);
    } else {
        if (!handle_) {
            throw SQLiteError::closed();
        }
        if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
            throw SQLiteError(SQLITE_TOOBIG, "statement too long");
        }
        const int result =
            sqlite3_prepare_v2(handle_.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
        Statement prepared(statement);
        // Text without a statement, such as a lone comment, gives SQLITE_OK with a null pointer
        // and is refused here too.
        if (result != SQLITE_OK || !prepared) {
            fail(result);
        }
        // The cache can reach 201 entries; the next new text then empties it first, and with
        // nothing being stepped it holds 1 afterwards.
        if (cache_.size() > cacheFlushThreshold) {
            // A statement that a row callback further up is still stepping stays alive.
            std::erase_if(cache_, [&](const auto& entry) {
                return std::ranges::find(stepping_, entry.second.get()) == stepping_.end();
            });
        }
        cache_.emplace(std::string(sql), std::move(prepared));
    }
    bind(statement, parameters);
    return statement;
}

// Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy texts and blobs, so the caller's
// values may die before the statement is stepped. More values than the SQL has parameters fail
// with SQLITE_RANGE.
void SQLiteConnection::bind(sqlite3_stmt* statement, SQLParameters parameters) {
    int index = 1;
    for (const SQLValue& value : parameters.values()) {
        const int result = std::visit(
            Overloaded{
                [&](std::int64_t number) { return sqlite3_bind_int64(statement, index, number); },
                [&](double number) { return sqlite3_bind_double(statement, index, number); },
                [&](const std::string& text) {
                    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                               SQLITE_UTF8);
                },
                [&](const SQLValue::Blob& bytes) {
                    // A null pointer would bind NULL; an empty blob must stay a zero-length blob.
                    static constexpr std::uint8_t nothing = 0;
                    return sqlite3_bind_blob64(statement, index, bytes.empty() ? &nothing : bytes.data(),
                                               bytes.size(), SQLITE_TRANSIENT);
                },
                [&](std::monostate) { return sqlite3_bind_null(statement, index); },
            },
            value.storage());
        if (result != SQLITE_OK) {
            fail(result);
        }
        ++index;
    }
}

void SQLiteConnection::forEachRow(std::string_view sql, SQLParameters parameters, const RowCallback& onRow) {
    sqlite3_stmt* statement = prepare(sql, parameters);
    // Listed only after prepare, whose in-use check would otherwise refuse this very call.
    stepping_.push_back(statement);
    struct EndStepping {
        std::vector<sqlite3_stmt*>& stepping;
        // Runs on a normal end, an SQLite error and an exception from the callback alike. Nested
        // calls finish before their outer one, so the last entry is this call's own statement.
        ~EndStepping() {
            sqlite3_reset(stepping.back());
            stepping.pop_back();
        }
    } endStepping{stepping_};
    for (;;) {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_DONE) {
            return;
        }
        if (result != SQLITE_ROW) {
            fail(result);
        }
        onRow(SQLRow(statement));
    }
}

void SQLiteConnection::rollbackIgnoringErrors() noexcept {
    try {
        // Fails when SQLite has already ended the transaction itself, as it does after some
        // errors.
        exec("ROLLBACK");
    } catch (...) {
        // The error being passed on matters more; a failed rollback leaves SQLite to end the
        // transaction when the connection closes.
    }
}

// The message describes the handle's latest failed call, so no other SQLite call may come between
// the failure and this one.
void SQLiteConnection::fail(int code) const {
    throw SQLiteError(code, handle_ ? sqlite3_errmsg(handle_.get()) : "closed");
}

} // namespace lyrelle
