/*
 * Maps each download state to its stored text and back through a single table, which the JSON form
 * and the header's hash also go through.
 */
#include "Library/DownloadState.hpp"

#include <array>
#include <string>
#include <utility>

namespace lyrelle {
namespace {

// The size must match the rows: a row too few would leave a queued entry with empty text, and
// empty text would then parse as queued.
constexpr std::array<std::pair<DownloadState, std::string_view>, 5> stateTexts{{
    {DownloadState::queued, "queued"},
    {DownloadState::downloading, "downloading"},
    {DownloadState::paused, "paused"},
    {DownloadState::failed, "failed"},
    {DownloadState::done, "done"},
}};

} // namespace

std::string_view text(DownloadState state) {
    for (const auto& [candidate, name] : stateTexts) {
        if (candidate == state) {
            return name;
        }
    }
    return {};
}

std::optional<DownloadState> downloadStateFromText(std::string_view text) {
    for (const auto& [state, name] : stateTexts) {
        // The match is exact, case included: "Done" finds nothing.
        if (name == text) {
            return state;
        }
    }
    return std::nullopt;
}

Json toJson(DownloadState state) {
    return std::string(text(state));
}

template <> DownloadState json::decode<DownloadState>(const Json& value) {
    const auto name = decode<std::string>(value);
    const auto state = downloadStateFromText(name);
    if (!state) {
        throw JsonError("", "unknown download state " + name);
    }
    return *state;
}

} // namespace lyrelle
