#pragma once

#include "Library/Track.hpp"
#include "Views/Common/Tint.hpp"

#include <QString>
#include <optional>

namespace lyrelle::BadgeRules {

struct Badge {
    QString label;
    Tint tint;

    bool operator==(const Badge&) const = default;
};

// "Hi-Res" in orange for a high-resolution lossless track, "Lossless" in the secondary colour for
// any other lossless track, none for a lossy one.
std::optional<Badge> badge(const Track& track);

} // namespace lyrelle::BadgeRules
