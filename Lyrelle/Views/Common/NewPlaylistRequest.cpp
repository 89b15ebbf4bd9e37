/*
 * Keeps the pending request and announces it only on a real change, so bindings on pending and
 * count stay quiet otherwise.
 */
#include "Views/Common/NewPlaylistRequest.hpp"

namespace lyrelle {

void NewPlaylistRequest::setTracks(const std::optional<std::vector<Track>>& tracks) {
    if (tracks == tracks_) {
        return;
    }
    tracks_ = tracks;
    emit tracksChanged();
}

void NewPlaylistRequest::requestEmptyPlaylist() {
    setTracks(std::vector<Track>{});
}

} // namespace lyrelle
