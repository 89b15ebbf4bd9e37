#pragma once

#include <exception>
#include <string>

namespace lyrelle {

// The French text the player shows when a track could not be resolved to a source: an ended session
// asks the user to sign in again, every other error is worded as a playback error.
std::string failureMessage(const std::exception_ptr& error);

} // namespace lyrelle
