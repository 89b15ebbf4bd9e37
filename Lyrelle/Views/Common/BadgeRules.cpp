/*
 * Checks hi-res first because such a track is lossless too and would otherwise get the plainer
 * badge.
 */
#include "Views/Common/BadgeRules.hpp"

#include "Library/Format.hpp"

namespace lyrelle::BadgeRules {

std::optional<Badge> badge(const Track& track) {
    if (Format::isHiRes(track)) {
        return Badge{QStringLiteral("Hi-Res"), Tint::orange};
    }
    if (Format::isLossless(track)) {
        return Badge{QStringLiteral("Lossless"), Tint::secondary};
    }
    return std::nullopt;
}

} // namespace lyrelle::BadgeRules
