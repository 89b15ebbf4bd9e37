#pragma once

#include "Base/Error.hpp"

#include <cstdint>
#include <string>

namespace lyrelle {

// The one failure of the SQLite layer: SQLite's result code and message. Its description reads
// "SQLite <code>: <message>", for example "SQLite 21: closed" for any use of a closed connection.
class SQLiteError : public Error {
public:
    SQLiteError(std::int32_t code, std::string message);

    std::int32_t code() const { return code_; }
    const std::string& message() const { return message_; }
    std::string localizedDescription() const override;

    friend bool operator==(const SQLiteError& a, const SQLiteError& b) {
        return a.code_ == b.code_ && a.message_ == b.message_;
    }

    static SQLiteError closed();

private:
    std::int32_t code_;
    std::string message_;
};

} // namespace lyrelle
