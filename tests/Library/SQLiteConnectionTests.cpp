/*
 * Exercises SQLiteConnection against a real database file: opening, the statement cache, binding,
 * reading rows, errors, closing and transactions. Each fixture test gets its own folder and a
 * fresh connection with one empty table t, so row ids start at 1 and no rows leak between tests.
 * Calls that should fail run through sqliteErrorOf, and the error that comes back is compared by
 * code, by message or whole. Within a test the steps build on rows and cached statements left by
 * earlier ones, so their order matters.
 */
#include "Library/SQLiteConnection.hpp"
#include "Library/SQLiteError.hpp"
#include "Support/ErrorThrownBy.hpp"
#include "Support/TempDir.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace lyrelle {
namespace {

// Runs `call`, which must throw SQLiteError, and returns the error.
template <class Call> SQLiteError sqliteErrorOf(Call&& call) {
    // The expected codes in these tests are all zero or positive, so an error with code -1 matches
    // none of them.
    return test::errorThrownBy(call, SQLiteError(-1, "none"));
}

class SQLiteConnectionTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so db is already open. The table is made with
    // exec, which leaves nothing in the statement cache; the tests that count cached statements
    // rely on starting at 0.
    SQLiteConnectionTest() { db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB)"); }

    // count(*) yields one row even for an empty table, so -1 can only mean that the scalar was
    // absent.
    std::int64_t rowCount() { return db.scalarInt("SELECT count(*) FROM t").value_or(-1); }

    // Declared before db so that the folder exists when the database opens and is destroyed only
    // after the connection.
    test::TempDir dir;
    SQLiteConnection db{dir / "test.sqlite"};
};

// WAL mode is recorded in the database file, but the other three settings belong to a connection,
// so they have to be read through db itself.
TEST_F(SQLiteConnectionTest, OpensInWriteAheadModeWithForeignKeysOff) {
    EXPECT_EQ(db.scalarText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(db.scalarInt("PRAGMA foreign_keys"), 0);
    // For SQLite, synchronous 1 is NORMAL and temp_store 2 is MEMORY.
    EXPECT_EQ(db.scalarInt("PRAGMA synchronous"), 1);
    EXPECT_EQ(db.scalarInt("PRAGMA temp_store"), 2);
}

TEST_F(SQLiteConnectionTest, OpeningInAMissingFolderFails) {
    // SQLite creates a missing database file but not a missing folder, so the constructor itself
    // has to throw.
    const auto error = sqliteErrorOf([&] { SQLiteConnection(dir / "missing" / "db.sqlite"); });
    EXPECT_EQ(error.code(), 14); // SQLITE_CANTOPEN
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST_F(SQLiteConnectionTest, SameTextReusesItsStatementWithBindingsCleared) {
    EXPECT_EQ(db.scalarText("SELECT ?", {"bound"}), "bound");
    // The pointer serves only as an identity: getting the same address back later shows that the
    // text was not prepared a second time.
    const sqlite3_stmt* first = db.cachedStatement("SELECT ?");
    ASSERT_NE(first, nullptr);

    // No parameter this time: the earlier binding must not linger.
    EXPECT_EQ(db.scalarText("SELECT ?"), std::nullopt);
    // The lookup adds no entry of its own, so the count below stays at 1 for the one text used.
    EXPECT_EQ(db.cachedStatement("SELECT ?"), first);
    EXPECT_EQ(db.cachedStatementCount(), 1u);
}

// The limit is tested before a new statement is added. The 201st text finds 200 entries, which is
// not beyond the limit, and makes 201. The 202nd finds 201, empties the cache and is then stored
// alone, leaving 1.
TEST_F(SQLiteConnectionTest, CacheIsFlushedWholeBeyondTwoHundredStatements) {
    const auto select = [](int n) { return "SELECT " + std::to_string(n); };
    for (int n = 1; n <= 201; ++n) {
        // The statement text is the cache key, so every n has to give a different text to add an
        // entry.
        ASSERT_EQ(db.scalarInt(select(n)), n);
    }
    EXPECT_EQ(db.cachedStatementCount(), 201u);
    EXPECT_EQ(db.scalarInt(select(202)), 202);
    EXPECT_EQ(db.cachedStatementCount(), 1u);
    // A text that was flushed is simply absent; running it again prepares it anew.
    EXPECT_EQ(db.cachedStatement(select(1)), nullptr);
    EXPECT_EQ(db.scalarInt(select(1)), 1);
}

TEST_F(SQLiteConnectionTest, FlushSparesAStatementStillBeingStepped) {
    for (int n = 0; n < 3; ++n) {
        // The three inserts share one text and so take a single cache entry. With the 199 selects
        // below that makes 200.
        db.run("INSERT INTO t (name) VALUES (?)", {std::to_string(n)});
    }
    for (int n = 1; n <= 199; ++n) {
        db.scalarInt("SELECT " + std::to_string(n));
    }
    ASSERT_EQ(db.cachedStatementCount(), 200u); // the query below is the 201st
    // Starting at 1000 keeps the nested texts apart from "SELECT 1" to "SELECT 199", so each of
    // them misses the cache.
    int nested = 1000;
    const auto names = db.query("SELECT name FROM t ORDER BY id", {}, [&](const SQLRow& row) {
        // This runs while the outer query is between two rows. Finalising its statement in the
        // flush would leave the outer loop stepping a dead statement.
        db.scalarInt("SELECT " + std::to_string(nested++)); // the first one flushes the cache
        return row.text(0);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
    // The outer statement survived the flush, and the three nested ones, 1000 to 1002, were added
    // after it: 1 + 3 = 4.
    EXPECT_EQ(db.cachedStatementCount(), 4u);

    const auto error = sqliteErrorOf([&] {
        // The inner call asks for the very text the outer query is still stepping. Sharing that
        // statement would reset the outer query's position, so the call is refused, and the error
        // passes out through the outer query.
        db.query("SELECT name FROM t", {},
                 [&](const SQLRow&) { return db.scalarText("SELECT name FROM t"); });
    });
    EXPECT_EQ(error, SQLiteError(21, "statement in use"));
}

TEST_F(SQLiteConnectionTest, ScalarsAreAbsentForNoRowAndTextForNull) {
    EXPECT_EQ(db.scalarText("SELECT NULL"), std::nullopt);
    EXPECT_EQ(db.scalarText("SELECT name FROM t"), std::nullopt);
    EXPECT_EQ(db.scalarInt("SELECT id FROM t"), std::nullopt);
    // The two scalars treat NULL differently: scalarInt reads it as 0 and is absent only when
    // there is no row, while scalarText is absent in both cases.
    EXPECT_EQ(db.scalarInt("SELECT NULL"), 0);

    db.exec("INSERT INTO t (name) VALUES ('first'); INSERT INTO t (name) VALUES ('second')");
    // Only the first row counts, so ORDER BY decides which of the two is returned.
    EXPECT_EQ(db.scalarText("SELECT name FROM t ORDER BY id"), "first");
    EXPECT_EQ(db.scalarInt("SELECT id FROM t ORDER BY id DESC"), 2);
}

TEST_F(SQLiteConnectionTest, RunReturnsChangedRows) {
    EXPECT_EQ(db.run("INSERT INTO t (name) VALUES (?)", {"a"}), 1);
    EXPECT_EQ(db.lastInsertRowID(), 1);
    // Matching no row is a result of 0, not an error.
    EXPECT_EQ(db.run("UPDATE t SET name = ? WHERE id = ?", {"b", 99}), 0);
    EXPECT_EQ(db.run("UPDATE t SET name = ? WHERE id = ?", {"b", 1}), 1);
    EXPECT_NO_THROW(db.run("SELECT name FROM t"));
    EXPECT_EQ(db.scalarText("SELECT name FROM t WHERE id = 1"), "b");
}

TEST_F(SQLiteConnectionTest, FailuresCarrySQLiteCodeAndMessage) {
    const auto syntax = sqliteErrorOf([&] { db.run("SELEKT 1"); });
    EXPECT_EQ(syntax.code(), 1);
    // The rest of the message is SQLite's own wording, so only a fragment of it is checked.
    EXPECT_NE(syntax.message().find("syntax error"), std::string::npos);
    EXPECT_EQ(std::string(syntax.what()), "SQLite 1: " + syntax.message());

    db.exec("CREATE TABLE u (k TEXT PRIMARY KEY)");
    db.run("INSERT INTO u VALUES (?)", {"x"});
    // 19 is SQLite's primary code for a broken constraint, not an extended code that also tells
    // which kind of constraint it was.
    EXPECT_EQ(sqliteErrorOf([&] { db.run("INSERT INTO u VALUES (?)", {"x"}); }).code(), 19);
    // The failed statement stays cached and works at its next use.
    EXPECT_EQ(db.run("INSERT INTO u VALUES (?)", {"y"}), 1);

    // A text holding only a comment compiles to no statement while SQLite reports success, so the
    // error thrown here carries code 0.
    EXPECT_EQ(sqliteErrorOf([&] { db.run("  -- nothing"); }).code(), 0);
    EXPECT_EQ(sqliteErrorOf([&] { db.exec("DROP TABLE nowhere"); }).message(), "no such table: nowhere");
}

TEST_F(SQLiteConnectionTest, ExecRunsEveryStatement) {
    // One prepare call compiles only the first statement of a text, so exec has to carry on to the
    // end of the string.
    db.exec("INSERT INTO t (name) VALUES ('a'); INSERT INTO t (name) VALUES ('b')");
    EXPECT_EQ(rowCount(), 2);
}

TEST_F(SQLiteConnectionTest, QueryMapsRowsInOrderAndPassesMapFailuresOn) {
    db.exec("INSERT INTO t (name) VALUES ('a'); INSERT INTO t (name) VALUES (NULL)");
    // The result type follows from the mapping function: here a vector of pairs, whose second half
    // is an optional because string() keeps NULL apart from empty text.
    const auto rows = db.query("SELECT id, name FROM t ORDER BY id", {},
                               [](const SQLRow& row) { return std::pair(row.integer(0), row.string(1)); });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::pair(std::int64_t{1}, std::optional<std::string>("a")));
    EXPECT_EQ(rows[1], std::pair(std::int64_t{2}, std::optional<std::string>()));

    // An exception of the caller's own type comes out unchanged instead of being turned into an
    // SQLiteError.
    EXPECT_THROW(
        db.query("SELECT id FROM t", {}, [](const SQLRow&) -> int { throw std::runtime_error("map"); }),
        std::runtime_error);
    // The statement was reset: it runs again from its first row.
    EXPECT_EQ(db.query("SELECT id FROM t", {}, [](const SQLRow& row) { return row.integer(0); }).size(), 2u);
}

TEST_F(SQLiteConnectionTest, RowReadersFollowNullAndConversionRules) {
    // The reader is a generic parameter, so one helper serves every return type. at(0) throws if
    // the query gave no row.
    const auto read = [&](const char* sql, auto reader) {
        const auto rows = db.query(sql, {}, reader);
        return typename decltype(rows)::value_type(rows.at(0)); // a copy, not vector<bool>'s proxy
    };
    // text() and integer() replace NULL by "" and 0; the opt readers report it as absent.
    EXPECT_EQ(read("SELECT NULL", [](const SQLRow& r) { return r.text(0); }), "");
    EXPECT_EQ(read("SELECT NULL", [](const SQLRow& r) { return r.integer(0); }), 0);
    EXPECT_EQ(read("SELECT NULL", [](const SQLRow& r) { return r.optInt(0); }), std::nullopt);
    EXPECT_EQ(read("SELECT NULL", [](const SQLRow& r) { return r.optDouble(0); }), std::nullopt);
    // A stored 0 must stay a value and not be mistaken for NULL.
    EXPECT_EQ(read("SELECT 0", [](const SQLRow& r) { return r.optInt(0); }), 0);
    // SQLite converts the text '12' to a number when an integer is asked for.
    EXPECT_EQ(read("SELECT '12'", [](const SQLRow& r) { return r.integer(0); }), 12);
    EXPECT_TRUE(read("SELECT 2", [](const SQLRow& r) { return r.boolean(0); }));
    EXPECT_FALSE(read("SELECT 0", [](const SQLRow& r) { return r.boolean(0); }));
    EXPECT_EQ(read("SELECT 1.5", [](const SQLRow& r) { return r.optDouble(0); }), 1.5);
    // The quarter second is exact in a double, so plain equality is enough.
    EXPECT_EQ(read("SELECT 1704164645.25", [](const SQLRow& r) { return r.date(0); }),
              Timestamp{1704164645.25});
    EXPECT_EQ(read("SELECT 'é'", [](const SQLRow& r) { return r.text(0); }), "é");
}

TEST(SQLRowText, InvalidUTF8IsRepaired) {
    // The fields are std::string so that the last row keeps its zero byte and its length of 3. A
    // cut-off sequence such as E2 82 becomes one replacement character, but the surrogate ED A0 80
    // becomes three, because A0 may not follow ED and each byte then fails by itself. Literals are
    // split after \xFF because a following B would be read as part of the hex escape.
    const struct {
        std::string bytes;
        std::string expected;
    } rows[] = {
        {"plain", "plain"},
        {"", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"A\xFF"
         "B",
         "A\xEF\xBF\xBD"
         "B"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD"},
        {"x\xED\xA0\x80y", "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy"}, // a UTF-16 surrogate
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(repairedUTF8(row.bytes), row.expected) << row.bytes;
    }
}

TEST_F(SQLiteConnectionTest, TextFromTheDatabaseIsRepaired) {
    // CAST from a blob takes the bytes as they are, so ill-formed UTF-8 reaches the reader without
    // passing through any binding.
    EXPECT_EQ(db.scalarText("SELECT CAST(x'41FF42' AS TEXT)"), "A\xEF\xBF\xBD"
                                                               "B");
}

TEST_F(SQLiteConnectionTest, EmptyBlobIsNotNull) {
    // sqlite3_bind_blob binds NULL when its pointer is null, so an empty blob must be bound in a
    // way that still gives type blob and length 0.
    db.run("INSERT INTO t (data) VALUES (?)", {SQLValue::Blob{}});
    db.run("INSERT INTO t (data) VALUES (?)", {SQLValue::Blob{0, 1, 255}});
    EXPECT_EQ(db.scalarText("SELECT typeof(data) || ':' || length(data) FROM t WHERE id = 1"), "blob:0");
    // The bytes 0, 1 and 255 come back whole; the leading zero does not end the value.
    EXPECT_EQ(db.scalarInt("SELECT data = x'0001FF' FROM t WHERE id = 2"), 1);
}

TEST_F(SQLiteConnectionTest, ValuesBindAsTheirCase) {
    // A bare parameter has no column affinity, so typeof reports the type exactly as it was bound.
    const auto typeOf = [&](const SQLValue& value) { return db.scalarText("SELECT typeof(?)", {value}); };
    EXPECT_EQ(typeOf(42), "integer");
    EXPECT_EQ(typeOf(4.5), "real");
    EXPECT_EQ(typeOf("text"), "text");
    EXPECT_EQ(typeOf(SQLValue()), "null");
    EXPECT_EQ(typeOf(SQLValue::of(true)), "integer");
    EXPECT_EQ(typeOf(SQLValue::of(std::optional<std::string>())), "null");
    // A timestamp binds as real even when it is a whole number of seconds.
    EXPECT_EQ(typeOf(SQLValue::of(std::optional<Timestamp>(Timestamp{3}))), "real");
    // The text has 3 + 1 + 6 = 10 bytes. Stopping at the zero byte would leave 3.
    EXPECT_EQ(db.scalarText("SELECT ?", {std::string("nul\0inside", 10)})->size(), 10u);
}

TEST(SQLValue, EqualityNeedsSameCaseAndPayload) {
    EXPECT_EQ(SQLValue(), SQLValue(nullptr));
    EXPECT_EQ(SQLValue(1), SQLValue(std::int64_t{1}));
    // The numbers are equal but the cases differ, integer against real.
    EXPECT_NE(SQLValue(1), SQLValue(1.0));
    EXPECT_NE(SQLValue("1"), SQLValue(1));
    // Doubles keep their usual comparison, in which NaN equals nothing, itself included.
    EXPECT_NE(SQLValue(std::nan("")), SQLValue(std::nan("")));
    EXPECT_EQ(SQLValue(SQLValue::Blob{1, 2}), SQLValue(SQLValue::Blob{1, 2}));
    EXPECT_NE(SQLValue(SQLValue::Blob{}), SQLValue());
    EXPECT_EQ(SQLValue::of(false), SQLValue(0));
    EXPECT_EQ(SQLValue::of(std::optional<std::int64_t>()), SQLValue());
    EXPECT_EQ(SQLValue::of(std::optional<double>(2.5)), SQLValue(2.5));
}

TEST_F(SQLiteConnectionTest, EverythingFailsWithClosedAfterClose) {
    db.run("INSERT INTO t (name) VALUES ('a')");
    db.close();
    // A closed connection shares code 21 with a statement in use; only the message tells the two
    // apart.
    const SQLiteError closed(21, "closed");
    EXPECT_EQ(sqliteErrorOf([&] { db.exec("SELECT 1"); }), closed);
    EXPECT_EQ(sqliteErrorOf([&] { db.run("INSERT INTO t (name) VALUES ('a')"); }), closed);
    EXPECT_EQ(sqliteErrorOf([&] { db.scalarInt("SELECT 1"); }), closed);
    EXPECT_EQ(sqliteErrorOf([&] { db.scalarText("SELECT 1"); }), closed);
    EXPECT_EQ(sqliteErrorOf([&] { db.query("SELECT 1", {}, [](const SQLRow&) { return 0; }); }), closed);
    EXPECT_EQ(sqliteErrorOf([&] { db.transaction([] {}); }), closed);
    EXPECT_EQ(std::string(closed.what()), "SQLite 21: closed");
    // These two accessors do not throw after closing. They answer 0, and a second close() is
    // accepted as well.
    EXPECT_EQ(db.lastInsertRowID(), 0);
    EXPECT_EQ(db.cachedStatementCount(), 0u);
    db.close();
    EXPECT_FALSE(db.isOpen());
}

TEST_F(SQLiteConnectionTest, TransactionCommitsAndReturnsTheBodysResult) {
    const auto id = db.transaction([&] {
        db.run("INSERT INTO t (name) VALUES ('a')");
        return db.lastInsertRowID();
    });
    EXPECT_EQ(id, 1);
    // A second connection sees only committed rows, so counting 1 here proves the commit; db would
    // have seen its own row either way.
    SQLiteConnection other(dir / "test.sqlite");
    EXPECT_EQ(other.scalarInt("SELECT count(*) FROM t"), 1);
}

TEST_F(SQLiteConnectionTest, FailingBodyLeavesTheDatabaseAsItWas) {
    db.run("INSERT INTO t (name) VALUES ('kept')");
    // The last statement fails after an insert and an update have succeeded, so both changes have
    // to be undone.
    EXPECT_THROW(db.transaction([&] {
        db.run("INSERT INTO t (name) VALUES ('dropped')");
        db.run("UPDATE t SET name = 'changed'");
        db.run("INSERT INTO nowhere VALUES (1)");
    }),
                 SQLiteError);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(db.scalarText("SELECT name FROM t"), "kept");
    // No transaction is left open.
    EXPECT_NO_THROW(db.transaction([] {}));
}

TEST_F(SQLiteConnectionTest, FailingCommitRollsBack) {
    db.exec("PRAGMA foreign_keys = ON; CREATE TABLE parent (id INTEGER PRIMARY KEY);"
            "CREATE TABLE child (parent_id INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)");
    const auto error = sqliteErrorOf([&] {
        db.transaction([&] {
            db.run("INSERT INTO t (name) VALUES ('dropped')");
            db.run("INSERT INTO child VALUES (7)"); // checked only at COMMIT
        });
    });
    // The body succeeded and the error comes from COMMIT. SQLite keeps the transaction open after
    // such a failure, so without an explicit rollback the rows would remain and the next
    // transaction could not begin.
    EXPECT_EQ(error.code(), 19);
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM child"), 0);
    EXPECT_NO_THROW(db.transaction([&] { db.run("INSERT INTO t (name) VALUES ('next')"); }));
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(SQLiteConnectionTest, FailingBeginRunsNoBody) {
    // SQLite does not nest transactions, so the BEGIN issued by transaction() fails with code 1
    // while this one is open.
    db.exec("BEGIN");
    bool ran = false;
    EXPECT_EQ(sqliteErrorOf([&] { db.transaction([&] { ran = true; }); }).code(), 1);
    EXPECT_FALSE(ran);
    // ROLLBACK would itself fail with no transaction open, so this also shows that the failed call
    // left the outer one alone.
    db.exec("ROLLBACK");
}

} // namespace
} // namespace lyrelle
