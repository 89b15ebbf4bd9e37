/*
 * Turns an error's case and payload into two texts: an English one, built once in the constructor
 * and handed to the base Error, and a French one, built at each call of `localizedDescription`.
 */
#include "Audio/SourceError.hpp"

#include <string>
#include <system_error>

namespace lyrelle {
namespace {

// A free function on plain values, because it runs while the base class is being constructed,
// before `case_` and `payload_` are set.
std::string describe(SourceError::Case errorCase, std::int32_t payload) {
    switch (errorCase) {
    case SourceError::Case::unavailable:
        return "source unavailable: HTTP status " + std::to_string(payload);
    case SourceError::Case::io:
        return "source I/O error " + std::to_string(payload) + " (" +
               std::generic_category().message(payload) + ")";
    case SourceError::Case::cancelled:
        return "source cancelled";
    case SourceError::Case::interrupted:
        return "source reads interrupted";
    case SourceError::Case::stalled:
        return "source stalled";
    case SourceError::Case::unauthenticated:
        return "source unauthenticated";
    case SourceError::Case::corrupt:
        return "source corrupt: SHA-256 mismatch";
    }
    // Reached only by a value outside the enumerators. Without a `default` label above, the
    // compiler can warn when a new case has no text.
    return "source error";
}

} // namespace

std::string SourceError::localizedDescription() const {
    switch (case_) {
    case Case::unavailable:
        // A 404 gets a sentence of its own; another status is shown as a number, so 503 gives "Le
        // serveur a répondu 503."
        if (payload_ == 404) {
            return "Ce titre n’est plus sur le serveur.";
        }
        return "Le serveur a répondu " + std::to_string(payload_) + ".";
    case Case::stalled:
        return "Le serveur ne répond plus.";
    case Case::unauthenticated:
        return "La session a expiré.";
    case Case::corrupt:
        return "Le fichier reçu est corrompu.";
    case Case::io:
        return "Erreur d’entrée-sortie (errno " + std::to_string(payload_) + ").";
    case Case::cancelled:
        return "La lecture a été annulée.";
    case Case::interrupted:
        return "La lecture a été interrompue.";
    }
    return Error::localizedDescription();
}

SourceError::SourceError(Case errorCase, std::int32_t payload)
    : Error(describe(errorCase, payload)), case_(errorCase), payload_(payload) {}

} // namespace lyrelle
