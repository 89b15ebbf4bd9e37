#pragma once

#include "Support/Eventually.hpp"
#include "Support/PrivateBus.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>

namespace lyrelle::test {

// Connections to a private bus of the test's own, each a separate client with its own unique name
// (the application, a second launch, a mock service, a media-control client), closed at the end.
class PrivateBusConnections {
public:
    PrivateBusConnections() { EXPECT_FALSE(bus_.address().empty()) << bus_.failure(); }
    ~PrivateBusConnections() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
    }
    PrivateBusConnections(const PrivateBusConnections&) = delete;
    PrivateBusConnections& operator=(const PrivateBusConnections&) = delete;

    QDBusConnection connect(const QString& purpose) {
        static int made = 0;
        const QString name = purpose + QString::number(++made);
        names_.append(name);
        return QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), name);
    }

    // For a process of its own to join the bus.
    const std::string& address() const { return bus_.address(); }

private:
    PrivateBus bus_;
    QStringList names_;
};

// Turns the event loop until `condition` holds; whether it did within a limit only a fault reaches.
template <class Condition> bool spinUntil(Condition condition) {
    return eventually(
        [&] {
            QCoreApplication::processEvents();
            return condition();
        },
        std::chrono::seconds(20));
}

// Keeps the messages of the bus signals it is connected to.
class SignalRecorder : public QObject {
    Q_OBJECT

public:
    QList<QDBusMessage> messages;

public slots:
    void record(const QDBusMessage& message) { messages.append(message); }
};

} // namespace lyrelle::test
