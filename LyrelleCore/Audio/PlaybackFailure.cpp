/*
 * Sorts a playback error by rethrowing it and matching its type, for the text to show and for
 * whether the server is out of reach.
 */
#include "Audio/PlaybackFailure.hpp"

#include "Audio/SourceError.hpp"
#include "Base/ErrorText.hpp"
#include "Server/APIClient.hpp"

#include <new>

namespace lyrelle {

std::string playbackErrorMessage(const std::exception_ptr& error) {
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "Mémoire insuffisante pour lire ce titre.";
    } catch (...) {
        return localizedDescription(error);
    }
}

bool isOfflineFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& sourceError) {
        if (sourceError.errorCase() == SourceError::Case::stalled) {
            return true;
        }
        // Counts as an HTTP status only for unavailable: 503 gives true, 409 false.
        const int status = sourceError.payload();
        return sourceError.errorCase() == SourceError::Case::unavailable && status >= 502 && status <= 504;
    } catch (...) {
        return APIClient::isOffline(error);
    }
}

} // namespace lyrelle
