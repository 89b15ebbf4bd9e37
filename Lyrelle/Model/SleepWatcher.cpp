/*
 * Picks one of two sources of wakes at construction and keeps it: the login manager's signal, or a
 * timer that compares clocks. The timer runs only when the service is absent or the connection to
 * its signal fails.
 */
#include "Model/SleepWatcher.hpp"

#include <QDBusConnectionInterface>
#include <ctime>

namespace lyrelle {
namespace {

std::chrono::nanoseconds read(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

SleepWatcher::Clocks SleepWatcher::systemClocks() {
    return {read(CLOCK_BOOTTIME), read(CLOCK_MONOTONIC)};
}

std::chrono::nanoseconds SleepWatcher::suspended(const Clocks& clocks) {
    return clocks.boottime - clocks.monotonic;
}

SleepWatcher::SleepWatcher(QDBusConnection bus, Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    followsLoginManager_ = names && names->isServiceRegistered(options_.loginService) &&
                           bus.connect(options_.loginService, QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                       QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (followsLoginManager_) {
        return;
    }
    // The starting baseline: time suspended before this point is not reported as a wake.
    lastSuspended_ = suspended(options_.clocks());
    clockTimer_.setInterval(options_.clockCheck);
    connect(&clockTimer_, &QTimer::timeout, this, &SleepWatcher::checkClocks);
    clockTimer_.start();
}

void SleepWatcher::prepareForSleep(bool sleeping) {
    // The signal comes with true before the sleep and with false after it.
    if (!sleeping) {
        emit woke();
    }
}

void SleepWatcher::checkClocks() {
    const std::chrono::nanoseconds now = suspended(options_.clocks());
    const std::chrono::nanoseconds slept = now - lastSuspended_;
    // The baseline moves at every check, so one sleep is reported once. If the difference grows
    // from 30 s to 90 s, slept is 60 s, above the default 5 s; the next check sees 0.
    lastSuspended_ = now;
    if (slept > options_.sleepThreshold) {
        emit woke();
    }
}

} // namespace lyrelle
