#pragma once

#include "Base/Timestamp.hpp"
#include "Library/SQLValue.hpp"

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3_stmt;

namespace lyrelle {

// The current row of a statement being stepped. A view that is valid only inside the row callback
// of SQLiteConnection::query; columns are counted from 0. Readers whose natural names are C++
// keywords are called integer, boolean and real.
class SQLRow {
public:
    explicit SQLRow(sqlite3_stmt* statement) : statement_(statement) {}

    // UTF-8 text with invalid sequences replaced by U+FFFD; "" for NULL.
    std::string text(int column) const;
    // As text, none for NULL.
    std::optional<std::string> string(int column) const;
    // SQLite's conversion to a 64-bit integer; NULL reads 0.
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optInt(int column) const;
    bool boolean(int column) const { return integer(column) != 0; }
    double real(int column) const;
    std::optional<double> optDouble(int column) const;
    // The column's seconds since 1970.
    Timestamp date(int column) const { return Timestamp{real(column)}; }

    bool isNull(int column) const;
    int columnCount() const;
    // The column as SQLite holds it, text and blob bytes unchanged: bound again, it compares equal to
    // the stored value.
    SQLValue value(int column) const;

private:
    sqlite3_stmt* statement_;
};

// Replaces every invalid UTF-8 sequence of bytes with U+FFFD, as SQLite hands text back unchecked.
std::string repairedUTF8(std::string_view bytes);

} // namespace lyrelle
