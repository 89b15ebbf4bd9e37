#include "Library/SQLiteError.hpp"

#include <charconv>

namespace lyrelle {
namespace {

std::string describe(std::int32_t code, const std::string& message) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
    return "SQLite " + std::string(digits, end) + ": " + message;
}

} // namespace

SQLiteError::SQLiteError(std::int32_t code, std::string message)
    : Error(describe(code, message)), code_(code), message_(std::move(message)) {}

std::string SQLiteError::localizedDescription() const {
    return "Erreur de la base de données locale (code " + std::to_string(code_) + ").";
}

SQLiteError SQLiteError::closed() {
    // SQLITE_MISUSE, the code SQLite itself gives for a call on a closed handle.
    return SQLiteError(21, "closed");
}

} // namespace lyrelle
