#pragma once

#include "Base/HashCombine.hpp"
#include "Base/Timestamp.hpp"
#include "Library/DownloadState.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace lyrelle {

// One row of the downloads page. Lists identify it by `trackID`.
struct DownloadItem {
    std::string trackID{};
    // Empty when the track row is gone.
    std::string title{};
    // Empty when unknown.
    std::string artistName{};
    std::string albumTitle{};
    std::optional<std::string> artworkID{};
    DownloadState state = DownloadState::queued;
    std::int64_t bytesReceived = 0;
    // The row's total when above 0, else the track's size, else 0.
    std::int64_t bytesTotal = 0;
    // The last failure message.
    std::optional<std::string> error{};
    Timestamp queuedAt{};
    std::optional<Timestamp> completedAt{};
    // The file, relative to the library folder, and the asset it copies: the finished file's, or
    // those a transfer in progress chose.
    std::optional<std::string> relativePath{};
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
