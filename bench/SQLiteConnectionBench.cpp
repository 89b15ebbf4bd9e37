// 100,000 single-row INSERTs in one transaction through SQLiteConnection::run, against the same
// loop written over one prepared statement with the C API, in the same process. Target: the
// connection costs at most 1.3 times the hand-written loop.
#include "BenchReport.hpp"
#include "Library/SQLiteConnection.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace {

constexpr int rows = 100000;
constexpr int rounds = 5;
constexpr const char* createTable = "CREATE TABLE t (id INTEGER, name TEXT)";
constexpr const char* insert = "INSERT INTO t (id, name) VALUES (?, ?)";

std::string nameOf(int row) {
    return "track number " + std::to_string(row);
}

// Returns fractional milliseconds, so 1,500 µs gives 1.5; the steady clock cannot jump when the
// system time is changed.
double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Opening the file and creating the table happen before the clock starts; the time covers the
// whole transaction call, with the building of each name inside it, as in handWritten.
double throughConnection(const std::filesystem::path& path) {
    lyrelle::SQLiteConnection db(path);
    db.exec(createTable);
    const auto start = std::chrono::steady_clock::now();
    db.transaction([&] {
        for (int row = 0; row < rows; ++row) {
            db.run(insert, {row, nameOf(row)});
        }
    });
    return millisecondsSince(start);
}

// The expected code is a parameter because success differs by call: sqlite3_step on a finished
// INSERT gives SQLITE_DONE, the other checked calls SQLITE_OK.
void check(int result, int expected) {
    if (result != expected) {
        throw std::runtime_error("SQLite error " + std::to_string(result));
    }
}

double handWritten(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr),
          SQLITE_OK);
    // These settings are made before the clock starts, so switching the journal to WAL is not part
    // of the figure.
    check(sqlite3_exec(db,
                       "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY;",
                       nullptr, nullptr, nullptr),
          SQLITE_OK);
    check(sqlite3_exec(db, createTable, nullptr, nullptr, nullptr), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // Prepared once and inside the timed span, so the loop pays only for binding, stepping and
    // resetting.
    check(sqlite3_prepare_v2(db, insert, -1, &statement, nullptr), SQLITE_OK);
    for (int row = 0; row < rows; ++row) {
        const std::string name = nameOf(row);
        sqlite3_bind_int64(statement, 1, row);
        // SQLITE_TRANSIENT makes SQLite copy the text, as name is destroyed at the end of each
        // pass; -1 reads up to the terminating zero.
        sqlite3_bind_text(statement, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(statement), SQLITE_DONE);
        // Without the reset, the next pass could not bind new values to the statement that was
        // just stepped.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // Read after COMMIT, so the commit counts, but before the connection is closed, which does
    // not.
    const double elapsed = millisecondsSince(start);
    sqlite3_close_v2(db);
    return elapsed;
}

} // namespace

int main() {
    const lyrelle::test::TempDir folder;
    double bestConnection = 1e300;
    double bestHandWritten = 1e300;
    // Alternating rounds on fresh files, best of each, so neither side gains from warm caches.
    for (int round = 0; round < rounds; ++round) {
        // Round 0 uses c-0.sqlite and l-0.sqlite; a reused name would make CREATE TABLE fail,
        // since t would already exist.
        const std::string suffix = std::to_string(round) + ".sqlite";
        bestHandWritten = std::min(bestHandWritten, handWritten(folder / ("c-" + suffix)));
        bestConnection = std::min(bestConnection, throughConnection(folder / ("l-" + suffix)));
    }
    lyrelle::bench::report("sqlite_run_100k_inserts", bestConnection, "ms", bestHandWritten, "ratio <=", 1.3);
    return 0;
}
