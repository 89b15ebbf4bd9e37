#pragma once

#include "Base/Error.hpp"

#include <cstdint>

namespace lyrelle {

// A condition of the storage itself. Operating-system errors are not wrapped: storage operations let
// std::system_error (and std::filesystem::filesystem_error) through unchanged. Two errors are equal
// when case and payload are equal.
class StorageError : public Error {
public:
    enum class Case {
        insufficientSpace,   // the target volume lacks room; payload: needed and free bytes
        rootUnavailable,     // the library folder is missing or carries no marker
        notManaged,          // another account's library, or a path that leaves the library folder
        destinationNotEmpty, // the chosen target folder already holds other files
    };

    static StorageError insufficientSpace(std::int64_t needed, std::int64_t free) {
        return StorageError(Case::insufficientSpace, needed, free);
    }
    static StorageError rootUnavailable() { return StorageError(Case::rootUnavailable, 0, 0); }
    static StorageError notManaged() { return StorageError(Case::notManaged, 0, 0); }
    static StorageError destinationNotEmpty() { return StorageError(Case::destinationNotEmpty, 0, 0); }

    Case errorCase() const { return case_; }
    // For insufficientSpace; 0 otherwise.
    std::int64_t needed() const { return needed_; }
    std::int64_t free() const { return free_; }
    std::string localizedDescription() const override;

    friend bool operator==(const StorageError& a, const StorageError& b) {
        return a.case_ == b.case_ && a.needed_ == b.needed_ && a.free_ == b.free_;
    }

private:
    StorageError(Case errorCase, std::int64_t needed, std::int64_t free);

    Case case_;
    std::int64_t needed_;
    std::int64_t free_;
};

} // namespace lyrelle
