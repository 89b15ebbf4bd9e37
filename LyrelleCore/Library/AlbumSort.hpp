#pragma once

#include <optional>
#include <string_view>

namespace lyrelle {

// The orders of the album grid, kept by their text in the views' stored settings.
enum class AlbumSort { artist, title, year, recent };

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
    for (const AlbumSort sort : {AlbumSort::artist, AlbumSort::title, AlbumSort::year, AlbumSort::recent}) {
        if (text(sort) == stored) {
            return sort;
        }
    }
    return std::nullopt;
}

} // namespace lyrelle
