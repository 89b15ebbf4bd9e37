#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lyrelle {

// The orders of the track list, kept by their text in the views' stored settings.
enum class TrackSort { artist, title, recent };

// Every order, as the views list them.
inline constexpr std::array allTrackSorts{TrackSort::artist, TrackSort::title, TrackSort::recent};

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
    for (const TrackSort sort : allTrackSorts) {
        if (text(sort) == stored) {
            return sort;
        }
    }
    return std::nullopt;
}

} // namespace lyrelle
