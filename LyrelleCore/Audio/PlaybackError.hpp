#pragma once

#include "Base/Error.hpp"

#include <string>

namespace lyrelle {

// Why the library session could not resolve a track to a playable source.
class PlaybackError : public Error {
public:
    enum class Case {
        notAvailableOffline,  // only the server has it and the server cannot be used
        noFile,               // the track has no file that can be played
        libraryFolderMissing, // downloaded, but the library folder cannot be reached
    };

    static PlaybackError notAvailableOffline() { return PlaybackError(Case::notAvailableOffline); }
    static PlaybackError noFile() { return PlaybackError(Case::noFile); }
    static PlaybackError libraryFolderMissing() { return PlaybackError(Case::libraryFolderMissing); }

    Case errorCase() const { return case_; }
    std::string localizedDescription() const override;

    friend bool operator==(const PlaybackError& a, const PlaybackError& b) { return a.case_ == b.case_; }

private:
    explicit PlaybackError(Case errorCase);

    Case case_;
};

} // namespace lyrelle
