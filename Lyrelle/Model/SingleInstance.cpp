/*
 * Claims the service name in the constructor, and the outcome sets the role of the process: the
 * primary exports its scriptable slots, while another launch reaches those same slots through
 * handOver. Both sides derive the object path from the service name, so they need to agree on
 * nothing else.
 */
#include "Model/SingleInstance.hpp"

#include "Platform/ApplicationId.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace lyrelle {
namespace {

constexpr int handOverTimeoutMs = 5000;

} // namespace

QString SingleInstance::defaultServiceName() {
    return QString::fromLatin1(applicationId);
}

QString SingleInstance::objectPath(const QString& serviceName) {
    return QLatin1Char('/') + QString(serviceName).replace(QLatin1Char('.'), QLatin1Char('/'));
}

SingleInstance::SingleInstance(QDBusConnection bus, QString serviceName, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), serviceName_(std::move(serviceName)) {
    if (!bus_.isConnected()) {
        // Without a session bus every launch runs on its own.
        isPrimary_ = true;
        return;
    }
    // DontQueueService makes a taken name fail at once instead of leaving this launch in line for
    // it; DontAllowReplacement keeps the name with its first owner.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus_.interface()->registerService(serviceName_, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    isPrimary_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (isPrimary_) {
        bus_.registerObject(objectPath(serviceName_), this, QDBusConnection::ExportScriptableSlots);
    }
}

SingleInstance::~SingleInstance() {
    if (isPrimary_ && bus_.isConnected()) {
        bus_.unregisterObject(objectPath(serviceName_));
        bus_.unregisterService(serviceName_);
    }
}

bool SingleInstance::handOver(const QList<QUrl>& files) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName_, objectPath(serviceName_), QStringLiteral("org.freedesktop.Application"),
        files.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!files.isEmpty()) {
        QStringList uris;
        for (const QUrl& file : files) {
            uris.append(file.toString(QUrl::FullyEncoded));
        }
        call << uris;
    }
    // Activate and Open both end with the platform data map; without it, even empty, the call
    // would not match the slots' signatures.
    call << QVariantMap();
    // The running instance may live in this very thread (tests): wait with the event loop turning.
    const QDBusMessage answer = bus_.call(call, QDBus::BlockWithGui, handOverTimeoutMs);
    // A timeout or a D-Bus error arrives as an error message, so both give false.
    return answer.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate(const QVariantMap&) {
    emit activated();
}

void SingleInstance::Open(const QStringList& uris, const QVariantMap&) {
    QList<QUrl> files;
    for (const QString& uri : uris) {
        const QUrl url(uri, QUrl::StrictMode);
        // Only local files can be played from disk; anything else is no file of ours.
        if (url.isValid() && url.isLocalFile()) {
            files.append(url);
        }
    }
    // Emitted even when every URI was dropped, and ahead of filesOpened.
    emit activated();
    if (!files.isEmpty()) {
        emit filesOpened(files);
    }
}

} // namespace lyrelle
