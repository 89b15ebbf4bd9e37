/*
 * Checks the text of the "downloads finished" notification and that successive announcements share
 * one notification on screen. A fake notification service on a private bus records what it is
 * asked to show and hands out ids. The id from its first answer has to come back as the `replaces`
 * value of the later calls.
 */
#include "Model/DownloadsNotification.hpp"
#include "Model/PrivateBusConnections.hpp"
#include "Platform/ApplicationId.hpp"

#include <QDBusConnection>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

// The desktop's notification service as the test's own: it keeps what it is asked to show and
// answers a replacement with the id it replaces, a new notification with a fresh id.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString app;
        uint replaces;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Shown> shown;

public slots:
    // The parameter types and their order form the D-Bus signature, so the unused icon, actions
    // and timeout must stay in the list. Q_SCRIPTABLE is what ExportScriptableSlots looks for when
    // the object is registered.
    Q_SCRIPTABLE uint Notify(const QString& app, uint replaces, const QString&, const QString& summary,
                             const QString& body, const QStringList&, const QVariantMap& hints, int) {
        shown.append({app, replaces, summary, body, hints});
        return replaces != 0 ? replaces : ++lastID_;
    }

private:
    // Incremented before use, so the first new notification gets id 41. It is not 0, which in
    // `replaces` means that nothing is replaced.
    uint lastID_ = 40;
};

TEST(DownloadsNotificationTest, TheBodyCountsTheTracks) {
    // No text means nothing to announce, which holds for zero and for negative counts. From 1 on
    // there is a text, with the singular for 1 alone.
    EXPECT_EQ(DownloadsNotification::body(-1), std::nullopt);
    EXPECT_EQ(DownloadsNotification::body(0), std::nullopt);
    EXPECT_EQ(DownloadsNotification::body(1), QStringLiteral("1 titre est disponible hors ligne."));
    EXPECT_EQ(DownloadsNotification::body(12), QStringLiteral("12 titres sont disponibles hors ligne."));
}

TEST(DownloadsNotificationTest, EachAnnouncementReplacesThePreviousOne) {
    test::PrivateBusConnections bus;
    QDBusConnection service = bus.connect(QStringLiteral("notifications"));
    NotificationServer server;
    // The object is registered before the name is claimed, so a caller that finds the service also
    // finds its object.
    service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                           QDBusConnection::ExportScriptableSlots);
    ASSERT_TRUE(service.registerService(DownloadsNotification::defaultServiceName()));
    DownloadsNotification notification(bus.connect(QStringLiteral("app")));

    // Shows nothing, which is why two notifications and not three are awaited below.
    notification.notifyDownloadsFinished(0);
    notification.notifyDownloadsFinished(1);
    // Before the service has answered the first: this one waits for the id to replace.
    notification.notifyDownloadsFinished(12);
    ASSERT_TRUE(test::spinUntil([&] { return server.shown.size() == 2; }));
    notification.notifyDownloadsFinished(3);
    ASSERT_TRUE(test::spinUntil([&] { return server.shown.size() == 3; }));

    const QString entry = QString::fromLatin1(desktopEntryId);
    for (const NotificationServer::Shown& shown : server.shown) {
        EXPECT_EQ(shown.summary, QStringLiteral("Téléchargements terminés"));
        EXPECT_EQ(shown.app, QStringLiteral("Lyrelle"));
        EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(), entry);
        EXPECT_EQ(shown.hints.value(QStringLiteral("category")).toString(),
                  QStringLiteral("transfer.complete"));
    }
    EXPECT_EQ(server.shown[0].body, QStringLiteral("1 titre est disponible hors ligne."));
    EXPECT_EQ(server.shown[0].replaces, 0u);
    EXPECT_EQ(server.shown[1].body, QStringLiteral("12 titres sont disponibles hors ligne."));
    // 41 is the id given to the first notification. A 0 here would mean that the second call went
    // out without waiting for that answer.
    EXPECT_EQ(server.shown[1].replaces, 41u);
    EXPECT_EQ(server.shown[2].body, QStringLiteral("3 titres sont disponibles hors ligne."));
    // Still 41: a replacement keeps the id it replaces, so the chain stays on one notification.
    EXPECT_EQ(server.shown[2].replaces, 41u);
}

} // namespace
} // namespace lyrelle

#include "DownloadsNotificationTests.moc"
