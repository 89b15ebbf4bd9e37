/*
 * Chooses what a download indicator shows from a running download's progress, the stored state and
 * the removed flag, keeping nothing between calls. Live progress is tested first, so the stored
 * state counts only when there is none.
 */
#include "Views/Common/DownloadIndicatorRules.hpp"

#include "Library/DownloadState.hpp"

namespace lyrelle::DownloadIndicatorRules {

Indicator indicator(const std::optional<LiveProgress>& live, const std::optional<DownloadState>& state,
                    bool removedRemotely) {
    using Kind = Indicator::Kind;
    if (live) {
        // At 42 percent the help text reads "Téléchargement : 42 %"; a ring has no symbol.
        return {Kind::ring,
                live->fraction(),
                {},
                Tint::accent,
                QStringLiteral("Téléchargement : ") + QString::number(live->percent()) +
                    QStringLiteral(" %")};
    }
    if (!state) {
        return {};
    }
    switch (*state) {
    // A state of downloading with no live progress reads as waiting, just like queued.
    case DownloadState::queued:
    case DownloadState::downloading:
        return {Kind::symbol, 0, QStringLiteral("arrow.down.circle.dotted"), Tint::tertiary,
                QStringLiteral("En attente de téléchargement")};
    case DownloadState::paused:
        return {Kind::symbol, 0, QStringLiteral("pause.circle"), Tint::tertiary,
                QStringLiteral("Téléchargement en pause")};
    case DownloadState::failed:
        return {Kind::symbol, 0, QStringLiteral("exclamationmark.circle"), Tint::orange,
                QStringLiteral("Le téléchargement a échoué")};
    case DownloadState::done:
        return {Kind::symbol, 0, QStringLiteral("arrow.down.circle.fill"), Tint::secondary,
                removedRemotely ? QStringLiteral("Sur cet ordinateur (retiré du serveur)")
                                : QStringLiteral("Téléchargé sur cet ordinateur")};
    }
    // Reached only by a value that no case names, which shows nothing, like an absent state.
    return {};
}

} // namespace lyrelle::DownloadIndicatorRules
