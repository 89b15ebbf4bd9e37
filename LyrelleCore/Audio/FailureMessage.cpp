#include "Audio/FailureMessage.hpp"

#include "Audio/PlaybackFailure.hpp"
#include "Server/APIError.hpp"

namespace lyrelle {

std::string failureMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        if (apiError.kind() == APIError::Kind::unauthenticated) {
            return "Session expirée : reconnectez-vous pour écouter en continu.";
        }
    } catch (...) {
    }
    return playbackErrorMessage(error);
}

} // namespace lyrelle
