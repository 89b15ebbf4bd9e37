/*
 * Exercises LibraryStore against real SQLite files in a temporary folder: opening and migrating,
 * key/value settings, parsing of the revision, transactions, change signals, closing and
 * destruction. Tests on the fixture start with a store that is already open, while the opening and
 * lifetime tests build their own because they watch construction fail or destruction end a
 * subscription. Catalogue data goes through applyPage, which commits one transaction and only then
 * signals; setValue signals nothing. A subscriber holds at most one pending signal, so a signal
 * means "read the store again" and not "one write happened".
 */
#include "Library/LibraryStore.hpp"
#include "Library/SQLiteError.hpp"
#include "Support/TempDir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

class LibraryStoreTest : public ::testing::Test {
protected:
    // The table name is spliced into the SQL text, so pass plain table names only. A missing
    // result reads as -1, which no expected count can match by accident.
    std::int64_t count(const std::string& table) {
        return store.withConnection(
            [&](SQLiteConnection& db) { return db.scalarInt("SELECT count(*) FROM " + table).value_or(-1); });
    }

    // How the sync engine applies one catalogue page: one transaction, then the signal.
    void applyPage(const std::vector<std::string>& statements) {
        // An exception from any statement leaves through here, so a failed page skips the signal
        // below.
        store.transaction([&](SQLiteConnection& db) {
            for (const auto& statement : statements) {
                db.run(statement);
            }
        });
        // Signalling after the commit lets a subscriber that reads at once find the new rows.
        store.notifyChanged();
    }

    // Declared before the store: members are destroyed in reverse order, so the store closes its
    // files before the folder goes away.
    test::TempDir dir;
    // Neither "Accounts" nor "key" exists yet, so opening has to create the whole chain of
    // folders.
    LibraryStore store{dir / "Accounts" / "key" / "library.sqlite"};
};

TEST_F(LibraryStoreTest, OpeningCreatesTheFolderAndTheSchema) {
    EXPECT_TRUE(std::filesystem::is_regular_file(store.path()));
    // SQLite starts a new database at user_version 0, so reading 4 shows that opening set the
    // version. A further schema version changes this number.
    EXPECT_EQ(store.withConnection([](SQLiteConnection& db) { return db.scalarInt("PRAGMA user_version"); }),
              4);
    // The only setting of a new store says that its search index holds normalised texts.
    EXPECT_EQ(count("kv"), 1);
    EXPECT_EQ(store.value("search.text"), "normalised");
}

TEST(LibraryStoreOpening, UncreatableFolderThrowsBeforeAnyDatabaseExists) {
    test::TempDir dir;
    // A regular file where a folder is needed makes creation fail whatever the user's rights are.
    std::ofstream(dir / "file") << "not a folder";
    EXPECT_THROW(LibraryStore(dir / "file" / "account" / "library.sqlite"),
                 std::filesystem::filesystem_error);
    // Counts entries at every depth; the one expected is "file" itself, so no folder or database
    // was left behind.
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.path()), {}), 1);
}

// Under the usual umask a new file would be readable by every local user. A store of an earlier
// version, and the log files it left, are tightened when it opens.
TEST(LibraryStoreOpening, TheDatabaseAndItsLogFilesAreTheirOwnersAlone) {
    namespace fs = std::filesystem;
    // With mask 022 a file requested as 0666 ends up as 0644, so the 0600 expected below cannot
    // come from the environment. The mask belongs to the whole process and is put back at the end.
    const mode_t previousMask = ::umask(022);
    test::TempDir dir;
    const fs::path path = dir / "library.sqlite";
    const fs::path files[] = {path, path.string() + "-wal", path.string() + "-shm"};
    const auto mode = [](const fs::path& file) {
        return int(fs::status(file).permissions() & fs::perms::all);
    };
    {
        LibraryStore store(path);
        // The write brings the -wal and -shm files into being, so that their modes can be checked.
        store.setValue("k", "v");
        for (const fs::path& file : files) {
            EXPECT_EQ(mode(file), 0600) << file;
            // Loosens the files to look like those of an earlier store. The first store stays open
            // meanwhile, because closing the last connection would normally remove the log files.
            fs::permissions(file, fs::perms(0644));
        }
        LibraryStore again(path);
        for (const fs::path& file : files) {
            EXPECT_EQ(mode(file), 0600) << file;
        }
    }
    ::umask(previousMask);
}

TEST(LibraryStoreOpening, FailedMigrationFailsTheStoreAndKeepsTheFile) {
    test::TempDir dir;
    {
        SQLiteConnection db(dir / "library.sqlite");
        // A kv table with other columns stands in the way of the store's own, so the migration
        // fails. The scope closes this connection before the store opens the file.
        db.exec("CREATE TABLE kv (stranger TEXT)");
    }
    EXPECT_THROW(LibraryStore(dir / "library.sqlite"), SQLiteError);
    SQLiteConnection db(dir / "library.sqlite");
    EXPECT_EQ(db.scalarInt("PRAGMA user_version"), 0);
    // Only the stranger's table remains, so whatever the failed migration had created was rolled
    // back.
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sqlite_master"), 1);
}

TEST_F(LibraryStoreTest, ReopeningKeepsWhatWasStored) {
    store.setValue("library.root", "/music");
    store.close();
    LibraryStore reopened(store.path());
    EXPECT_EQ(reopened.value("library.root"), "/music");
}

TEST_F(LibraryStoreTest, ValuesAreStoredReplacedAndDeleted) {
    EXPECT_EQ(store.value("playback"), std::nullopt);
    store.setValue("playback", "{}");
    store.setValue("playback", R"({"index":2})");
    EXPECT_EQ(store.value("playback"), R"({"index":2})");

    store.setValue("library.rev", "42");
    // An absent value deletes the row instead of storing an empty one, which the count below
    // confirms.
    store.setValue("library.rev", std::nullopt);
    EXPECT_EQ(store.value("library.rev"), std::nullopt);
    EXPECT_EQ(store.libraryRevision(), 0);
    EXPECT_EQ(count("kv"), 2); // "playback" and the search index's "search.text"
}

TEST_F(LibraryStoreTest, SettingValuesSendsNoSignal) {
    auto changes = store.changes();
    store.setValue("library.lastFull", "1700000000");
    EXPECT_EQ(changes.tryNext(), std::nullopt);
}

TEST_F(LibraryStoreTest, LibraryRevisionIsAStrictDecimal) {
    // Accepted is one optional sign followed by digits alone, within 64 bits; anything else reads
    // as 0, spaces included. Out of range gives 0 too, not the nearest limit: 9223372036854775807
    // is kept, and one more gives 0.
    const struct {
        std::optional<std::string> text;
        std::int64_t expected;
    } rows[] = {
        {std::nullopt, 0},
        {"", 0},
        {"12a", 0},
        {"42", 42},
        {"+42", 42},
        {"-1", -1},
        {"007", 7},
        {" 42", 0},
        {"42 ", 0},
        {"+", 0},
        {"-", 0},
        {"+-5", 0},
        {"--5", 0},
        {"4.2", 0},
        {"0x10", 0},
        {"9223372036854775807", 9223372036854775807},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& row : rows) {
        store.setValue("library.rev", row.text);
        EXPECT_EQ(store.libraryRevision(), row.expected) << row.text.value_or("(absent)");
    }
}

TEST_F(LibraryStoreTest, SignalsCoalescePerSubscriber) {
    auto busy = store.changes();
    auto other = store.changes();
    for (int write = 0; write < 10; ++write) {
        applyPage({"INSERT INTO artists (id, name, name_norm) VALUES ('a" + std::to_string(write) +
                   "', 'A', 'a')"});
    }
    // Ten pages were applied without a read in between, yet one signal is pending; taking it
    // leaves nothing. The other subscriber's signal is unaffected by that.
    EXPECT_TRUE(busy.tryNext());
    EXPECT_FALSE(busy.tryNext());
    EXPECT_TRUE(other.tryNext());
    EXPECT_FALSE(other.tryNext());

    // A new subscription starts empty and does not hear of earlier writes.
    auto late = store.changes();
    EXPECT_FALSE(late.tryNext());
    store.notifyChanged();
    EXPECT_TRUE(late.tryNext());
    EXPECT_TRUE(busy.tryNext());
}

TEST_F(LibraryStoreTest, FailedPageLeavesNoTraceAndSendsNoSignal) {
    auto changes = store.changes();
    // The NULL title in the third statement makes the page fail after the first two have run, so
    // the zero counts below prove a rollback and not an early stop.
    const std::vector<std::string> page = {
        "INSERT INTO artists (id, name, name_norm, rev) VALUES ('ar1', 'Artist', 'artist', 5)",
        "INSERT INTO kv (key, value) VALUES ('library.rev', '5')",
        "INSERT INTO albums (id, title, title_norm, artist_id, created_at) VALUES ('al1', NULL, '', 'ar1', "
        "0)",
    };
    EXPECT_THROW(applyPage(page), SQLiteError);
    EXPECT_EQ(count("artists"), 0);
    EXPECT_EQ(store.libraryRevision(), 0);
    EXPECT_FALSE(changes.tryNext());

    auto fixed = page;
    fixed.back() = "INSERT INTO albums (id, title, title_norm, artist_id, created_at) VALUES ('al1', 'T', "
                   "'t', 'ar1', 0)";
    applyPage(fixed);
    EXPECT_EQ(count("artists"), 1);
    EXPECT_EQ(count("albums"), 1);
    EXPECT_EQ(store.libraryRevision(), 5);
    EXPECT_TRUE(changes.tryNext());
}

TEST_F(LibraryStoreTest, CallingTheStoreFromItsOwnTransactionIsRefused) {
    // The error raised by the nested call leaves the transaction, which rolls back the insert made
    // before it; hence revision 0 and not 9.
    EXPECT_THROW(store.transaction([&](SQLiteConnection& db) {
        db.run("INSERT INTO kv (key, value) VALUES ('library.rev', '9')");
        return store.value("library.rev");
    }),
                 std::logic_error);
    EXPECT_EQ(store.libraryRevision(), 0);
}

TEST_F(LibraryStoreTest, AfterCloseReadsAreEmptyWritesFailAndSubscriptionsStayOpen) {
    store.setValue("library.rev", "3");
    auto changes = store.changes();
    store.close();
    store.close();
    EXPECT_EQ(store.value("library.rev"), std::nullopt);
    EXPECT_EQ(store.libraryRevision(), 0);
    // On a closed store setValue drops the write silently, while transaction reports an error.
    EXPECT_NO_THROW(store.setValue("library.rev", "4"));
    try {
        store.transaction([](SQLiteConnection& db) { db.run("DELETE FROM kv"); });
        FAIL() << "no error";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error, SQLiteError(21, "closed"));
    }
    EXPECT_FALSE(changes.isClosed());
    // The short wait runs out without a signal; the subscription itself is still open.
    EXPECT_FALSE(changes.next(10ms));
}

TEST(LibraryStoreLifetime, DestroyingTheStoreEndsItsSubscriptions) {
    test::TempDir dir;
    auto store = std::make_unique<LibraryStore>(dir / "library.sqlite");
    auto changes = store->changes();
    // This wait has no time limit, so only the end of the subscription can finish it. The thread
    // is declared after the subscription it refers to and is therefore joined first.
    std::jthread consumer([&] { EXPECT_EQ(changes.next(), std::nullopt); });
    store.reset();
}

// Run under ThreadSanitizer too: one writer, two subscribers that read the store back on each signal.
TEST_F(LibraryStoreTest, SubscribersOnOtherThreadsSeeTheLastWrite) {
    constexpr int writes = 200;
    const auto follow = [&](LibraryStore::Changes changes) {
        std::int64_t seen = 0;
        // Counts revisions and not signals, since 200 writes may arrive as fewer signals. The last
        // signal follows the last commit, so the read after it gives 200. The time limit turns a
        // lost signal into a failed expectation instead of a hang.
        while (seen < writes && changes.next(std::chrono::milliseconds(5000))) {
            seen = store.libraryRevision();
        }
        EXPECT_EQ(seen, writes);
    };
    // Both subscriptions are taken on this thread before the writer starts, so neither can miss a
    // write. The threads are joined when the test body ends, while the fixture's store still
    // exists.
    std::jthread first(follow, store.changes());
    std::jthread second(follow, store.changes());
    std::jthread writer([&] {
        for (int revision = 1; revision <= writes; ++revision) {
            applyPage({"INSERT INTO kv (key, value) VALUES ('library.rev', '" + std::to_string(revision) +
                       "') ON CONFLICT(key) DO UPDATE SET value = excluded.value"});
        }
    });
}

} // namespace
} // namespace lyrelle
