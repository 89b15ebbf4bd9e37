#include "Audio/PlaybackError.hpp"

namespace lyrelle {
namespace {

const char* describe(PlaybackError::Case errorCase) {
    switch (errorCase) {
    case PlaybackError::Case::notAvailableOffline:
        return "track not available offline";
    case PlaybackError::Case::noFile:
        return "track has no playable file";
    case PlaybackError::Case::libraryFolderMissing:
        return "library folder missing";
    }
    return "playback error";
}

} // namespace

PlaybackError::PlaybackError(Case errorCase) : Error(describe(errorCase)), case_(errorCase) {}

} // namespace lyrelle
