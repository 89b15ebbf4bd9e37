/*
 * Chooses the download button's look and help text from the track and its running download, where
 * the first case that applies wins.
 */
#include "Views/Player/CurrentDownloadRules.hpp"

namespace lyrelle::CurrentDownloadRules {

Button button(const std::optional<Track>& track, const std::optional<LiveProgress>& live) {
    using Kind = Button::Kind;
    if (!track) {
        return {};
    }
    // Tested before the stored state: a running download shows its ring even if the track is
    // already marked as downloaded.
    if (live) {
        return {Kind::ring, live->fraction(),
                QStringLiteral("Téléchargement : ") + QString::number(live->percent()) +
                    QStringLiteral(" %")};
    }
    if (track->isDownloaded()) {
        return {Kind::downloaded, 0, QStringLiteral("Téléchargé sur cet ordinateur")};
    }
    return {Kind::offer, 0, QStringLiteral("Télécharger ce titre")};
}

} // namespace lyrelle::CurrentDownloadRules
