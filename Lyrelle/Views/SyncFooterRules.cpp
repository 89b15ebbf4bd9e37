/*
 * Derives the sync footer's dot colour, its text and whether a sync can start from a status
 * snapshot, with no state of its own. dot and text test forced offline first, then an expired
 * session, then the connection, and this shared order keeps colour and words in agreement.
 */
#include "Views/SyncFooterRules.hpp"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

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
    // While online, a running sync hides the pending count, and the count hides the last sync
    // time: 3 pending changes with a known last sync give "3 modification(s) à envoyer".
    if (status.isOnline) {
        if (status.syncing) {
            return QStringLiteral("Synchronisation…");
        }
        if (status.pendingChanges >= 1) {
            return pending + QStringLiteral(" modification(s) à envoyer");
        }
        if (!status.lastSync) {
            return QStringLiteral("Connecté au cluster");
        }
        return QStringLiteral("Synchronisé à ") + shortTime(*status.lastSync, locale, zone);
    }
    if (status.pendingChanges >= 1) {
        return QStringLiteral("Hors ligne · ") + pending + QStringLiteral(" modification(s) en attente");
    }
    return QStringLiteral("Hors ligne");
}

QString shortTime(Timestamp time, const QLocale& locale, const QTimeZone& zone) {
    // The short time of a few locales, the C locale among them, carries seconds: never shown here.
    static const QRegularExpression seconds(QStringLiteral("[.:]?s+"));
    // The separator goes with the seconds: "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP" becomes
    // "h:mm AP".
    const QString pattern = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
    // Rounds to the nearest millisecond instead of truncating: 12.3456 s gives 12346 ms.
    const auto milliseconds = std::llround(time.secondsSince1970 * 1000);
    return locale.toString(QDateTime::fromMSecsSinceEpoch(milliseconds, zone).time(), pattern);
}

bool canSync(const Status& status) {
    return status.isOnline && !status.sessionExpired;
}

} // namespace lyrelle::SyncFooterRules
