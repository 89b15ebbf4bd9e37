#pragma once

#include "Base/Error.hpp"

#include <string_view>

namespace lyrelle {

// A failure of moving the library folder that is neither a StorageError nor the system's own error.
// Unlike the core's other errors, each case carries a French text of its own, because the message
// that reports a failed move ends with the failure's description.
class LibraryMoveError : public Error {
public:
    enum class Case {
        writeFailed,    // a copy does not have its source's size
        alreadyRunning, // another move of the library folder has not finished
    };

    static LibraryMoveError writeFailed() { return LibraryMoveError(Case::writeFailed); }
    static LibraryMoveError alreadyRunning() { return LibraryMoveError(Case::alreadyRunning); }

    Case errorCase() const { return case_; }
    // The text the user reads.
    std::string_view localizedDescription() const;

    friend bool operator==(const LibraryMoveError& a, const LibraryMoveError& b) {
        return a.case_ == b.case_;
    }

private:
    explicit LibraryMoveError(Case errorCase);

    Case case_;
};

} // namespace lyrelle
