/*
 * Builds the storage failures' texts: the English one goes to the base Error at construction, and
 * the French one is picked from the stored case on request.
 */
#include "Storage/StorageError.hpp"

#include <string>

namespace lyrelle {
namespace {

// The byte counts enter only the insufficientSpace text: 500 and 200 give "insufficient space: 500
// bytes needed, 200 free".
std::string describe(StorageError::Case errorCase, std::int64_t needed, std::int64_t free) {
    switch (errorCase) {
    case StorageError::Case::insufficientSpace:
        return "insufficient space: " + std::to_string(needed) + " bytes needed, " + std::to_string(free) +
               " free";
    case StorageError::Case::rootUnavailable:
        return "library folder unavailable";
    case StorageError::Case::notManaged:
        return "folder not managed by this account";
    case StorageError::Case::destinationNotEmpty:
        return "destination folder not empty";
    }
    return "storage error";
}

} // namespace

// describe takes the parameters, not the members, because the base is initialised before case_,
// needed_ and free_.
StorageError::StorageError(Case errorCase, std::int64_t needed, std::int64_t free)
    : Error(describe(errorCase, needed, free)), case_(errorCase), needed_(needed), free_(free) {}

// The texts carry no byte counts; a caller that shows them reads needed() and free().
std::string StorageError::localizedDescription() const {
    switch (case_) {
    case Case::insufficientSpace:
        return "Espace disque insuffisant.";
    case Case::rootUnavailable:
        return "Le dossier de la bibliothèque est indisponible.";
    case Case::destinationNotEmpty:
        return "Ce dossier contient déjà des fichiers. Choisissez un dossier vide.";
    case Case::notManaged:
        return "Ce dossier appartient à une autre bibliothèque.";
    }
    return Error::localizedDescription();
}

} // namespace lyrelle
