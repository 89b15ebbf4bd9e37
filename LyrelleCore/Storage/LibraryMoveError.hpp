#pragma once

#include "Base/Error.hpp"

#include <string>

namespace lyrelle {

// A failure of moving the library folder that is neither a StorageError nor the system's own error.
class LibraryMoveError : public Error {
public:
    enum class Case {
        writeFailed,    // a copy does not have its source's size
        alreadyRunning, // another move of the library folder has not finished
    };

    static LibraryMoveError writeFailed() { return LibraryMoveError(Case::writeFailed); }
    static LibraryMoveError alreadyRunning() { return LibraryMoveError(Case::alreadyRunning); }

    Case errorCase() const { return case_; }
    std::string localizedDescription() const override;

    friend bool operator==(const LibraryMoveError& a, const LibraryMoveError& b) {
        return a.case_ == b.case_;
    }

private:
    explicit LibraryMoveError(Case errorCase);

    Case case_;
};

} // namespace lyrelle
