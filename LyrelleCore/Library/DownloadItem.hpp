#pragma once

#include "Base/Timestamp.hpp"
#include "Library/DownloadState.hpp"
#include "Library/HashCombine.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace lyrelle {

// One row of the downloads table as the downloads page and the download workers see it, with the
// track's texts beside it. Lists identify it by `trackID`.
struct DownloadItem {
    std::string trackID{};
    std::string title{};      // empty when the track row is gone
    std::string artistName{}; // empty when unknown
    std::string albumTitle{}; // empty when unknown
    std::optional<std::string> artworkID{};
    DownloadState state = DownloadState::queued;
    std::int64_t bytesReceived = 0;
    // The row's total when above 0, else the track's size, else 0.
    std::int64_t bytesTotal = 0;
    std::optional<std::string> error{};
    Timestamp queuedAt{};
    std::optional<Timestamp> completedAt{};
    // Of the finished file, relative to the library folder.
    std::optional<std::string> relativePath{};
    // The server file the finished file is a copy of.
    std::optional<std::string> assetID{};

    bool operator==(const DownloadItem&) const = default;
};

} // namespace lyrelle

template <> struct std::hash<lyrelle::DownloadItem> {
    std::size_t operator()(const lyrelle::DownloadItem& d) const noexcept {
        return lyrelle::HashCombine::of(d.trackID, d.title, d.artistName, d.albumTitle, d.artworkID, d.state,
                                        d.bytesReceived, d.bytesTotal, d.error, d.queuedAt, d.completedAt,
                                        d.relativePath, d.assetID);
    }
};
