#pragma once

#include <optional>
#include <string_view>

namespace lyrelle {

// The orders of the track list, kept by their text in the views' stored settings.
enum class TrackSort { artist, title, recent };

constexpr std::string_view text(TrackSort sort) {
    switch (sort) {
    case TrackSort::artist:
        return "artist";
    case TrackSort::title:
        return "title";
    case TrackSort::recent:
        return "recent";
    }
    return {};
}

// None for a text that names no order.
constexpr std::optional<TrackSort> trackSortFromText(std::string_view stored) {
    for (const TrackSort sort : {TrackSort::artist, TrackSort::title, TrackSort::recent}) {
        if (text(sort) == stored) {
            return sort;
        }
    }
    return std::nullopt;
}

} // namespace lyrelle
