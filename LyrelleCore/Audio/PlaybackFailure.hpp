#pragma once

#include <exception>
#include <string>

namespace lyrelle {

// The French text the player shows for an error of opening or decoding a track: the error's own French
// description, and a fixed text for a failure that is not one of the system's error types.
std::string playbackErrorMessage(const std::exception_ptr& error);

// Whether a playback failure means the server is out of reach (the player then offers the tracks
// that play offline): a stalled stream and the server's 502, 503 and 504 are; other source errors are
// not.
bool isOfflineFailure(const std::exception_ptr& error);

} // namespace lyrelle
