#pragma once

#include "Base/HashCombine.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace lyrelle {

// One performer of the catalogue. Lists identify it by `id`.
struct Artist {
    std::string id{};
    std::string name{};
    std::int64_t albumCount = 0;
    std::int64_t trackCount = 0;
    std::optional<std::string> artworkID{};

    bool operator==(const Artist&) const = default;
};

} // namespace lyrelle

template <> struct std::hash<lyrelle::Artist> {
    std::size_t operator()(const lyrelle::Artist& a) const noexcept {
        return lyrelle::HashCombine::of(a.id, a.name, a.albumCount, a.trackCount, a.artworkID);
    }
};
