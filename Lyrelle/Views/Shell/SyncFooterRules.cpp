/*
 * Turns a Status snapshot into the footer's dot colour, its line of text and whether a sync may
 * start. The functions keep no state, and the caller supplies the locale and time zone. dot and
 * text test offline by choice, then the expired session, then connectivity, so that colour and
 * line agree: keep both in the same order.
 */
#include "Views/Shell/SyncFooterRules.hpp"

#include "Views/Common/DateTexts.hpp"

namespace lyrelle::SyncFooterRules {

Tint dot(const Status& status) {
    if (status.forcedOffline) {
        return Tint::secondary;
    }
    if (status.sessionExpired) {
        return Tint::orange;
    }
    return status.isOnline ? Tint::green : Tint::secondary;
}

QString text(const Status& status, const QLocale& locale, const QTimeZone& zone) {
    // Plain digits whatever the locale: no grouping separator.
    const QString pending = QString::number(status.pendingChanges);
    if (status.forcedOffline) {
        return QStringLiteral("Mode hors ligne");
    }
    if (status.sessionExpired) {
        return QStringLiteral("Session expirée");
    }
    if (status.isOnline) {
        if (status.syncing) {
            return QStringLiteral("Synchronisation…");
        }
        // Waiting changes win over the last sync's time: with 3 pending the line reads "3
        // modification(s) à envoyer" even if lastSync is set.
        if (status.pendingChanges >= 1) {
            return pending + QStringLiteral(" modification(s) à envoyer");
        }
        if (!status.lastSync) {
            return QStringLiteral("Connecté au cluster");
        }
        return QStringLiteral("Synchronisé à ") + DateTexts::shortTime(*status.lastSync, locale, zone);
    }
    if (status.pendingChanges >= 1) {
        return QStringLiteral("Hors ligne · ") + pending + QStringLiteral(" modification(s) en attente");
    }
    return QStringLiteral("Hors ligne");
}

bool canSync(const Status& status) {
    return status.isOnline && !status.sessionExpired;
}

} // namespace lyrelle::SyncFooterRules
