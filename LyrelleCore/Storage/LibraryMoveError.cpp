/*
 * Gives each move failure two texts: an English one passed to the base Error at construction, and
 * a French one chosen from the stored case when asked.
 */
#include "Storage/LibraryMoveError.hpp"

namespace lyrelle {
namespace {

const char* describe(LibraryMoveError::Case errorCase) {
    switch (errorCase) {
    case LibraryMoveError::Case::writeFailed:
        return "write failed: a copy does not match its source";
    case LibraryMoveError::Case::alreadyRunning:
        return "a move of the library folder is already running";
    }
    // Reached only by a value outside the enumeration; without a default label, compilers can warn
    // about a case left out.
    return "library move error";
}

} // namespace

LibraryMoveError::LibraryMoveError(Case errorCase) : Error(describe(errorCase)), case_(errorCase) {}

std::string LibraryMoveError::localizedDescription() const {
    switch (case_) {
    case Case::writeFailed:
        return "Un fichier n’a pas pu être écrit correctement.";
    case Case::alreadyRunning:
        return "Un déplacement de la bibliothèque est déjà en cours.";
    }
    return Error::localizedDescription();
}

} // namespace lyrelle
