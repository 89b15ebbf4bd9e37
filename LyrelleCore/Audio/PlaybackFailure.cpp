#include "Audio/PlaybackFailure.hpp"

#include "Audio/SourceError.hpp"
#include "Base/Error.hpp"
#include "Server/APIClient.hpp"

#include <new>

namespace lyrelle {

std::string playbackErrorMessage(const std::exception_ptr& error) {
    // Each error type words itself; a developer's text (`what`) never reaches the user.
    try {
        std::rethrow_exception(error);
    } catch (const Error& known) {
        return known.localizedDescription();
    } catch (const std::bad_alloc&) {
        return "Mémoire insuffisante pour lire ce titre.";
    } catch (...) {
        return "Une erreur inattendue est survenue.";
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
        return APIClient::isOffline(error);
    }
}

} // namespace lyrelle
