#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

namespace lyrelle {

// Tells when the computer wakes from sleep: through the login manager's PrepareForSleep(false)
// signal when that service is on the bus, otherwise by noticing that the clock counting suspended
// time (CLOCK_BOOTTIME) ran ahead of the one that does not (CLOCK_MONOTONIC).
//
// Threading: main thread.
class SleepWatcher final : public QObject {
    Q_OBJECT

public:
    // The two clocks, read together.
    struct Clocks {
        std::chrono::nanoseconds boottime;
        std::chrono::nanoseconds monotonic;
    };

    struct Options {
        QString loginService = QStringLiteral("org.freedesktop.login1");
        // How often the clocks are compared, and how much suspended time counts as a sleep.
        std::chrono::milliseconds clockCheck{std::chrono::seconds(10)};
        std::chrono::milliseconds sleepThreshold{std::chrono::seconds(5)};
        std::function<Clocks()> clocks = systemClocks;
    };

    static Clocks systemClocks();

    // `bus` is the bus the login manager is on (the system bus outside tests).
    SleepWatcher(QDBusConnection bus, Options options, QObject* parent = nullptr);

    // Whether wakes come from the login manager rather than the clocks.
    bool followsLoginManager() const { return followsLoginManager_; }
    // Compares the clocks now; the timer calls it.
    void checkClocks();

signals:
    void woke();

private slots:
    void prepareForSleep(bool sleeping);

private:
    static std::chrono::nanoseconds suspended(const Clocks& clocks);

    const Options options_;
    bool followsLoginManager_ = false;
    std::chrono::nanoseconds lastSuspended_{};
    QTimer clockTimer_;
};

} // namespace lyrelle
