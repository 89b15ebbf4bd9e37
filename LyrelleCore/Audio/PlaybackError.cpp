/*
 * Gives each playback error two texts: an English one passed to the Error base at construction,
 * and a French one chosen from the case on request.
 */
#include "Audio/PlaybackError.hpp"

namespace lyrelle {
namespace {

const char* describe(PlaybackError::Case errorCase) {
    switch (errorCase) {
    case PlaybackError::Case::notAvailableOffline:
        return "track not available offline";
    case PlaybackError::Case::noFile:
        return "track has no playable file";
    case PlaybackError::Case::libraryFolderMissing:
        return "library folder missing";
    }
    return "playback error";
}

} // namespace

std::string PlaybackError::localizedDescription() const {
    switch (case_) {
    case Case::notAvailableOffline:
        return "Ce titre n’est pas téléchargé : il sera lisible au retour de la connexion.";
    case Case::noFile:
        return "Ce titre n’a pas de fichier lisible.";
    // Leaves the switch for the return below, so this case and a value outside the enumerators
    // both give the missing folder text.
    case Case::libraryFolderMissing:
        break;
    }
    return "Le dossier de la bibliothèque est indisponible (disque externe débranché ?).";
}

PlaybackError::PlaybackError(Case errorCase) : Error(describe(errorCase)), case_(errorCase) {}

} // namespace lyrelle
