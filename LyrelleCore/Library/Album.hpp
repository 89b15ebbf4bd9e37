/*
 * A plain value holding an album's details and track counts, comparable and hashable over all its
 * fields. Two copies with the same id but a different favorite or downloadedCount are therefore
 * unequal.
 */
#pragma once

#include "Base/HashCombine.hpp"
#include "Base/Timestamp.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace lyrelle {

// One album of the catalogue. Lists identify it by `id`.
struct Album {
    std::string id{};
    std::string title{};
    std::optional<std::int64_t> year{};
    std::optional<std::string> artworkID{};
    std::string artistID{};
    std::string artistName{};
    std::optional<std::string> genre{};
    Timestamp createdAt{};
    std::int64_t trackCount = 0;
    std::int64_t durationMs = 0;
    bool favorite = false;
    std::int64_t downloadedCount = 0;

    // An album without tracks is never fully downloaded, although 0 >= 0.
    bool isFullyDownloaded() const { return trackCount > 0 && downloadedCount >= trackCount; }

    bool operator==(const Album&) const = default;
};

} // namespace lyrelle

// Covers the same fields as the defaulted ==. A field added to Album joins == by itself but enters
// the hash only when listed here.
template <> struct std::hash<lyrelle::Album> {
    std::size_t operator()(const lyrelle::Album& a) const noexcept {
        return lyrelle::HashCombine::of(a.id, a.title, a.year, a.artworkID, a.artistID, a.artistName, a.genre,
                                        a.createdAt, a.trackCount, a.durationMs, a.favorite,
                                        a.downloadedCount);
    }
};
