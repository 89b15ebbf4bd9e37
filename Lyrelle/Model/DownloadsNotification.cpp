/*
 * Sends one Notify call at a time over D-Bus and keeps the id that the service answers with, so
 * that the next call can replace the notification on screen. A text that arrives before the answer
 * goes into waiting_, and the answer's handler shows it.
 */
#include "Model/DownloadsNotification.hpp"

#include "Platform/ApplicationId.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <utility>

namespace lyrelle {

std::optional<QString> DownloadsNotification::body(std::int64_t completed) {
    if (completed < 1) {
        return std::nullopt;
    }
    if (completed == 1) {
        return QStringLiteral("1 titre est disponible hors ligne.");
    }
    return QString::number(completed) + QStringLiteral(" titres sont disponibles hors ligne.");
}

DownloadsNotification::DownloadsNotification(QDBusConnection bus, QString serviceName, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), serviceName_(std::move(serviceName)) {}

void DownloadsNotification::notifyDownloadsFinished(std::int64_t completed) {
    const auto text = body(completed);
    if (!text) {
        return;
    }
    if (awaitingAnswer_) {
        // Overwrites any text already waiting; counts are not added up. If 3 and then 5 are
        // announced before the answer, only the text for 5 follows.
        waiting_ = text;
        return;
    }
    show(*text);
}

void DownloadsNotification::show(const QString& text) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName_, QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntryId)},
        {QStringLiteral("category"), QStringLiteral("transfer.complete")},
    };
    // The order is fixed by the Notify method: application, id to replace, icon, summary, body,
    // actions, hints, timeout. A timeout of -1 leaves the duration to the service.
    call << QStringLiteral("Lyrelle") << shownID_ << QString() << title() << text << QStringList() << hints
         << qint32(-1);
    awaitingAnswer_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<uint> reply = *done;
        if (!reply.isError()) {
            // After an error the earlier id stays and is sent again with the next call.
            shownID_ = reply.value();
        }
        done->deleteLater();
        awaitingAnswer_ = false;
        if (waiting_) {
            // Emptied as it is read; left set, the same text would be sent again after every
            // answer.
            show(*std::exchange(waiting_, std::nullopt));
        }
    });
}

} // namespace lyrelle
