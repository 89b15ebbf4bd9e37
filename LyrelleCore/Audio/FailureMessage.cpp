#include "Audio/FailureMessage.hpp"

#include "Audio/PlaybackError.hpp"
#include "Audio/PlaybackFailure.hpp"

namespace lyrelle {
namespace {

std::string resolutionMessage(const PlaybackError& error) {
    switch (error.errorCase()) {
    case PlaybackError::Case::notAvailableOffline:
        return "Ce titre n’est pas téléchargé : il sera lisible au retour de la connexion.";
    case PlaybackError::Case::noFile:
        return "Ce titre n’a pas de fichier lisible.";
    case PlaybackError::Case::libraryFolderMissing:
        return "Le dossier de la bibliothèque est indisponible (disque externe débranché ?).";
    }
    return {};
}

} // namespace

std::string failureMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PlaybackError& playbackError) {
        return resolutionMessage(playbackError);
    } catch (...) {
        return playbackErrorMessage(error);
    }
}

} // namespace lyrelle
