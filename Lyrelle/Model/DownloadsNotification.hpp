#pragma once

#include "Model/DownloadNotifier.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace lyrelle {

// Announces finished downloads through the desktop's notification service; each announcement
// replaces the previous one, so only the newest stays. An announcement asked for while the service
// has not answered the previous one waits for that answer (it needs its id); only the newest waits.
// Failures of the service are ignored.
//
// Threading: main thread; the service is called without waiting for its answer.
class DownloadsNotification final : public QObject, public DownloadNotifier {
    Q_OBJECT

public:
    static QString defaultServiceName() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString title() { return QStringLiteral("Téléchargements terminés"); }
    // None below one track.
    static std::optional<QString> body(std::int64_t completed);

    explicit DownloadsNotification(QDBusConnection bus, QString serviceName = defaultServiceName(),
                                   QObject* parent = nullptr);

    void notifyDownloadsFinished(std::int64_t completed) override;

private:
    void show(const QString& text);

    QDBusConnection bus_;
    const QString serviceName_;
    // The service's id of the last announcement, which the next one replaces; 0 for none.
    uint shownID_ = 0;
    bool awaitingAnswer_ = false;
    std::optional<QString> waiting_;
};

} // namespace lyrelle
