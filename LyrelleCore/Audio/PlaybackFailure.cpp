#include "Audio/PlaybackFailure.hpp"

#include "Audio/DecoderError.hpp"
#include "Audio/SourceError.hpp"

#include <array>
#include <charconv>

namespace lyrelle {
namespace {

std::string decimal(long long value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return std::string(digits.data(), end);
}

std::string sourceMessage(const SourceError& error) {
    switch (error.errorCase()) {
    case SourceError::Case::unavailable:
        if (error.payload() == 404) {
            return "Ce titre n’est plus sur le serveur.";
        }
        return "Le serveur a répondu " + decimal(error.payload()) + ".";
    case SourceError::Case::stalled:
        return "Le serveur ne répond plus.";
    case SourceError::Case::unauthenticated:
        return "La session a expiré.";
    case SourceError::Case::corrupt:
        return "Le fichier reçu est corrompu.";
    case SourceError::Case::io:
        return "Erreur d’entrée-sortie (errno " + decimal(error.payload()) + ").";
    case SourceError::Case::cancelled:
        return "La lecture a été annulée.";
    case SourceError::Case::interrupted:
        return "La lecture a été interrompue.";
    }
    return {};
}

std::string decoderMessage(const DecoderError& error) {
    switch (error.errorCase()) {
    case DecoderError::Case::cannotOpen:
    case DecoderError::Case::unsupportedFormat:
        return "Ce format audio n’est pas pris en charge sur cet ordinateur.";
    case DecoderError::Case::readFailed:
    case DecoderError::Case::seekFailed:
        return "Le fichier audio est illisible.";
    }
    return {};
}

} // namespace

std::string playbackErrorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& sourceError) {
        return sourceMessage(sourceError);
    } catch (const DecoderError& decoderError) {
        return decoderMessage(decoderError);
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "Erreur inconnue.";
    }
}

bool isOfflineFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& sourceError) {
        if (sourceError.errorCase() == SourceError::Case::stalled) {
            return true;
        }
        const int status = sourceError.payload();
        return sourceError.errorCase() == SourceError::Case::unavailable && status >= 502 && status <= 504;
    } catch (...) {
        return false;
    }
}

} // namespace lyrelle
