#include "Views/Player/CurrentDownloadRules.hpp"

#include <cmath>

namespace lyrelle::CurrentDownloadRules {

Button button(const std::optional<Track>& track, const std::optional<LiveProgress>& live) {
    using Kind = Button::Kind;
    if (!track) {
        return {};
    }
    if (live) {
        const double fraction = live->fraction();
        const auto percent = static_cast<long long>(std::trunc(fraction * 100));
        return {Kind::ring, fraction,
                QStringLiteral("Téléchargement : ") + QString::number(percent) + QStringLiteral(" %")};
    }
    if (track->isDownloaded()) {
        return {Kind::downloaded, 0, QStringLiteral("Téléchargé sur cet ordinateur")};
    }
    return {Kind::offer, 0, QStringLiteral("Télécharger ce titre")};
}

} // namespace lyrelle::CurrentDownloadRules
