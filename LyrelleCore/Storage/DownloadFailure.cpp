/*
 * Gives each failure two texts chosen by its case: an English one, built once in the constructor
 * and handed to the Error base, and a French one, built anew at each call. The status shows up
 * only in the http texts; the other cases ignore it.
 */
#include "Storage/DownloadFailure.hpp"

#include <string>

namespace lyrelle {
namespace {

std::string describe(DownloadFailure::Case errorCase, int status) {
    switch (errorCase) {
    case DownloadFailure::Case::http:
        return "download answered HTTP " + std::to_string(status);
    case DownloadFailure::Case::notFound:
        return "download not found";
    case DownloadFailure::Case::integrity:
        return "downloaded file does not match its digest";
    case DownloadFailure::Case::assetChanged:
        return "file changed on the server";
    case DownloadFailure::Case::noAsset:
        return "no file for the track";
    }
    // Reached only by a value outside the enumerators; without it, such a value would run off the
    // end of a non-void function, which is undefined behaviour.
    return "download failure";
}

} // namespace

DownloadFailure::DownloadFailure(Case errorCase, int status)
    : Error(describe(errorCase, status)), case_(errorCase), status_(status) {}

std::string DownloadFailure::localizedDescription() const {
    switch (case_) {
    case Case::http:
        return "Le serveur a répondu " + std::to_string(status_) + ".";
    case Case::notFound:
        return "Ce titre n’est plus disponible sur le serveur.";
    case Case::integrity:
        return "Le fichier reçu ne correspond pas à l’empreinte annoncée.";
    case Case::assetChanged:
        return "Le fichier a changé sur le serveur.";
    case Case::noAsset:
        return "Le serveur n’a pas de fichier pour ce titre.";
    }
    return Error::localizedDescription();
}

} // namespace lyrelle
