#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace lyrelle {

// Keeps one running instance per user session: the first launch takes the application's name on the
// session bus and answers the desktop's application interface there (activate, open files); a later
// launch finds the name taken and hands its files to the running instance instead.
//
// Threading: main thread.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    // The application id, and its object path ("app.lyrelle.Lyrelle" -> "/app/lyrelle/Lyrelle").
    static QString defaultServiceName();
    static QString objectPath(const QString& serviceName);

    // Tries to take `serviceName` on `bus`; `isPrimary` tells whether it did.
    SingleInstance(QDBusConnection bus, QString serviceName = defaultServiceName(),
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    bool isPrimary() const { return isPrimary_; }
    // From a later launch: asks the running instance to open `files` (or to show itself when there
    // are none) and waits for its answer; whether it took them.
    bool handOver(const QList<QUrl>& files);

public slots:
    // The desktop's application interface, called over the bus.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);

signals:
    void activated();
    // Files handed over by a later launch (or by the desktop), in the order given.
    void filesOpened(const QList<QUrl>& files);

private:
    QDBusConnection bus_;
    const QString serviceName_;
    bool isPrimary_ = false;
};

} // namespace lyrelle
