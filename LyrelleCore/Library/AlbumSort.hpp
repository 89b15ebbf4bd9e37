#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lyrelle {

// The orders of the album grid, kept by their text in the views' stored settings.
enum class AlbumSort { artist, title, year, recent };

// Every order, as the views list them.
inline constexpr std::array allAlbumSorts{AlbumSort::artist, AlbumSort::title, AlbumSort::year,
                                          AlbumSort::recent};

constexpr std::string_view text(AlbumSort sort) {
    switch (sort) {
    case AlbumSort::artist:
        return "artist";
    case AlbumSort::title:
        return "title";
    case AlbumSort::year:
        return "year";
    case AlbumSort::recent:
        return "recent";
    }
    return {};
}

// None for a text that names no order.
constexpr std::optional<AlbumSort> albumSortFromText(std::string_view stored) {
    for (const AlbumSort sort : allAlbumSorts) {
        if (text(sort) == stored) {
            return sort;
        }
    }
    return std::nullopt;
}

} // namespace lyrelle
