/*
 * Reads the columns of a statement's current row as C++ values. The text readers go through
 * columnText into repairedUTF8, so what they return is valid UTF-8, while value keeps the bytes as
 * SQLite holds them. The optional readers test for NULL before they read, because SQLite leaves a
 * column's type undefined once a read has converted it. Texts and blobs are copied out, so they
 * outlive the next step of the statement.
 */
#include "Library/SQLRow.hpp"

#include <sqlite3.h>
#include <unicode/utf8.h>

namespace lyrelle {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// SQLite caps a value at SQLITE_MAX_LENGTH (at most 2^31 - 1 bytes), so a column fits ICU's offsets.
std::string columnText(sqlite3_stmt* statement, int column) {
    // The text is fetched before its size: the fetch may convert the column, and the size has to
    // be that of the converted text. NULL gives a null pointer, which becomes "".
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    return repairedUTF8(std::string_view(bytes ? bytes : "", bytes ? size : 0));
}

} // namespace

std::string repairedUTF8(std::string_view bytes) {
    // Most texts are ASCII: one pass without branches, which the compiler vectorises, spares them the
    // decoding below.
    unsigned char highBits = 0;
    for (const char byte : bytes) {
        highBits |= static_cast<unsigned char>(byte);
    }
    // One byte of 0x80 or more is enough to leave the top bit set: "é" is C3 A9, which combine to
    // EB.
    if (highBits < 0x80) {
        return std::string(bytes);
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::string repaired;
    std::int32_t offset = 0;
    std::int32_t validUpTo = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c;
        U8_NEXT(data, offset, length, c);
        if (c >= 0) {
            continue;
        }
        // Copies the valid run before the bad sequence, then the replacement. With the bytes 61 FF
        // 62 the failure starts at 1 and ends at 2: "a" and U+FFFD are appended, and the 62
        // follows after the loop.
        repaired.append(bytes.substr(validUpTo, start - validUpTo));
        repaired.append(replacementCharacter);
        validUpTo = offset;
    }
    // U8_NEXT moves forward by at least one byte, so 0 here means that no bad sequence was met.
    if (validUpTo == 0) {
        return std::string(bytes);
    }
    repaired.append(bytes.substr(validUpTo));
    return repaired;
}

std::string SQLRow::text(int column) const {
    return columnText(statement_, column);
}

std::optional<std::string> SQLRow::string(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return columnText(statement_, column);
}

std::int64_t SQLRow::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::optional<std::int64_t> SQLRow::optInt(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return integer(column);
}

double SQLRow::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::optional<double> SQLRow::optDouble(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return real(column);
}

bool SQLRow::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int SQLRow::columnCount() const {
    return sqlite3_column_count(statement_);
}

SQLValue SQLRow::value(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return SQLValue(static_cast<std::int64_t>(sqlite3_column_int64(statement_, column)));
    case SQLITE_FLOAT:
        return SQLValue(sqlite3_column_double(statement_, column));
    case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return SQLValue(
            std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))));
    }
    case SQLITE_BLOB: {
        // A zero-length blob comes back as a null pointer with size 0, which makes an empty Blob
        // and not a null value.
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
        return SQLValue(SQLValue::Blob(bytes, bytes + size));
    }
    default:
        return SQLValue();
    }
}

} // namespace lyrelle
