#pragma once

#include <exception>
#include <string>

namespace lyrelle {

// The French text the player shows when a track could not be resolved to a source: the library
// session's own failures have their own wording, everything else is worded as a playback error.
std::string failureMessage(const std::exception_ptr& error);

} // namespace lyrelle
