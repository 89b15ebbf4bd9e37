#pragma once

#include "Base/Json.hpp"

#include <functional>
#include <optional>
#include <string_view>

namespace lyrelle {

// The state of a track's row in the downloads table, stored there by its text.
enum class DownloadState { queued, downloading, paused, failed, done };

std::string_view text(DownloadState state);

// None for any text other than the five stored ones.
std::optional<DownloadState> downloadStateFromText(std::string_view text);

// JSON form: the state's text. Reading any other text fails with JsonError.
Json toJson(DownloadState state);

template <> DownloadState json::decode<DownloadState>(const Json& value);

} // namespace lyrelle

template <> struct std::hash<lyrelle::DownloadState> {
    std::size_t operator()(lyrelle::DownloadState state) const noexcept {
        return std::hash<std::string_view>{}(lyrelle::text(state));
    }
};
