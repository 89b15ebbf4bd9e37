#pragma once

#include <optional>
#include <string_view>

namespace lyrelle {

// What the user asked to keep on this computer, stored by its text in pins.kind. The whole-library
// pin has the id "all".
enum class PinKind { album, playlist, library };

constexpr std::string_view text(PinKind kind) {
    switch (kind) {
    case PinKind::album:
        return "album";
    case PinKind::playlist:
        return "playlist";
    case PinKind::library:
        return "library";
    }
    return {};
}

constexpr std::optional<PinKind> pinKindFromText(std::string_view stored) {
    for (const PinKind kind : {PinKind::album, PinKind::playlist, PinKind::library}) {
        if (text(kind) == stored) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace lyrelle
