/*
 * Turns one stored download, and the progress of its running transfer when there is one, into the
 * texts, symbols and bar fraction of a list row. row does the assembling: live figures take
 * precedence over the stored ones, while both buttons follow the stored state alone. The functions
 * keep no state, so a row changes only when the item, the progress, the locale or the zone passed
 * in does.
 */
#include "Views/Downloads/DownloadRowRules.hpp"

#include "Views/Common/ByteCountText.hpp"
#include "Views/Common/DateTexts.hpp"

#include <algorithm>

namespace lyrelle::DownloadRowRules {

namespace {

// A total below 1 gives 0, which avoids dividing by zero when the size is not known. The cap keeps
// the bar within its range if more arrives than announced: 30 of 120 gives 0.25, 130 of 120 gives
// 1.0.
double share(std::int64_t part, std::int64_t whole) {
    return whole < 1 ? 0.0 : std::min(1.0, double(part) / double(whole));
}

// Joining only the parts that have text means an item with an album but no artist gets no stray
// dash.
QString subtitle(const DownloadItem& item) {
    QStringList parts;
    for (const std::string* part : {&item.artistName, &item.albumTitle}) {
        if (!part->empty()) {
            parts.append(QString::fromStdString(*part));
        }
    }
    return parts.join(QStringLiteral(" — "));
}

} // namespace

// row asks for this text only when there are no live figures, which is why a downloading item
// reads as starting up.
QString stateText(const DownloadItem& item, const QLocale& locale, const QTimeZone& zone) {
    switch (item.state) {
    case DownloadState::queued:
        return QStringLiteral("En attente");
    case DownloadState::downloading:
        return QStringLiteral("Démarrage…");
    case DownloadState::paused:
        // The stored error tells the two kinds of pause apart: with one, the text announces
        // another try.
        return item.error ? QStringLiteral("Nouvel essai bientôt") : QStringLiteral("En pause");
    case DownloadState::failed:
        return QStringLiteral("Échec");
    case DownloadState::done:
        return item.completedAt ? DateTexts::dateAndTime(*item.completedAt, locale, zone)
                                : QStringLiteral("Terminé");
    }
    return {};
}

// Both row and DownloadsPageVM::activate use this mapping. The symbols and labels chosen in row's
// own switch have to stay in step with it, or a button would announce one thing and do another.
StateAction stateAction(DownloadState state) {
    switch (state) {
    case DownloadState::queued:
    case DownloadState::downloading:
        return StateAction::pause;
    case DownloadState::paused:
    case DownloadState::failed:
        return StateAction::resume;
    case DownloadState::done:
        break;
    }
    return StateAction::reveal;
}

Row row(const DownloadItem& item, const std::optional<LiveProgress>& live, const QLocale& locale,
        const QTimeZone& zone) {
    Row made;
    made.title =
        item.title.empty() ? QStringLiteral("Titre retiré du cluster") : QString::fromStdString(item.title);
    made.subtitle = subtitle(item);
    made.live = live.has_value();

    // Live progress wins whatever the stored state says, and a stored error is then not shown.
    if (live) {
        made.detail = Detail::progress;
        made.progress = share(live->received, live->total);
        made.sizes = byteCountText(live->received) + " / " + byteCountText(live->total);
        made.status = live->bytesPerSecond > 0 ? byteCountText(std::int64_t(live->bytesPerSecond)) + "/s"
                                               : QStringLiteral("…");
    } else {
        // A downloading item without live figures keeps its bar, drawn from the stored byte
        // counts.
        if (item.state == DownloadState::downloading) {
            made.detail = Detail::progress;
            made.progress = share(item.bytesReceived, item.bytesTotal);
        } else if (item.error) {
            made.detail = Detail::error;
            // A finished download carries an error only when its file could not be deleted.
            made.error = (item.state == DownloadState::done ? QStringLiteral("Suppression impossible : ")
                                                            : QString()) +
                         QString::fromStdString(*item.error);
        }
        // Both counts appear only for an unfinished download that has received something: 300 of
        // 1000 bytes shows the pair, 0 of 1000 only the total.
        made.sizes = item.state != DownloadState::done && item.bytesReceived != 0
                         ? byteCountText(item.bytesReceived) + " / " + byteCountText(item.bytesTotal)
                         : byteCountText(item.bytesTotal);
        made.status = stateText(item, locale, zone);
    }

    switch (item.state) {
    case DownloadState::queued:
    case DownloadState::downloading:
        made.stateSymbol = QStringLiteral("pause.fill");
        made.stateText = QStringLiteral("Mettre en pause");
        break;
    case DownloadState::paused:
        made.stateSymbol = QStringLiteral("play.fill");
        made.stateText = QStringLiteral("Reprendre");
        break;
    case DownloadState::failed:
        made.stateSymbol = QStringLiteral("arrow.clockwise");
        made.stateText = QStringLiteral("Réessayer");
        break;
    case DownloadState::done:
        made.stateSymbol = QStringLiteral("magnifyingglass");
        made.stateText = QStringLiteral("Afficher dans le gestionnaire de fichiers");
        break;
    }
    made.stateAction = stateAction(item.state);
    const bool done = item.state == DownloadState::done;
    made.removalSymbol = done ? QStringLiteral("trash") : QStringLiteral("xmark");
    made.removalText = done ? QStringLiteral("Supprimer le fichier") : QStringLiteral("Annuler");
    return made;
}

} // namespace lyrelle::DownloadRowRules
