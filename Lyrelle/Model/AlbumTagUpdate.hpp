#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lyrelle {

// The tags an album edit sends: title, artist and genre every time, trimmed (a genre cleared is sent
// as the empty text), and the year only when one was entered: the request has no way to remove one.
struct AlbumTagUpdate {
    std::string title;
    std::string artist;
    std::string genre;
    std::optional<std::int64_t> year;
    bool operator==(const AlbumTagUpdate&) const = default;
};

} // namespace lyrelle
