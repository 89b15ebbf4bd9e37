/*
 * Checks for an ended session first, since the general playback wording would otherwise cover that
 * error as well.
 */
#include "Audio/FailureMessage.hpp"

#include "Audio/PlaybackFailure.hpp"
#include "Server/APIClient.hpp"

namespace lyrelle {

std::string failureMessage(const std::exception_ptr& error) {
    if (APIClient::isUnauthenticated(error)) {
        return "Session expirée : reconnectez-vous pour écouter en continu.";
    }
    return playbackErrorMessage(error);
}

} // namespace lyrelle
