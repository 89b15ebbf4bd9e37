/*
 * Forwards D-Bus calls and property reads to the now-playing bridge. QtDBus reaches the adaptors
 * through their properties and slots, while the bridge does the work and holds the state. One path
 * runs the other way: the bridge's seeked signal leaves through the player adaptor.
 */
#include "Model/MprisAdaptors.hpp"

#include "Model/NowPlayingBridge.hpp"
#include "Platform/ApplicationId.hpp"

namespace lyrelle {

// Being a Qt child of the bridge is what attaches the adaptor to it for QtDBus; the bridge also
// deletes it, so bridge_ does not outlive its target.
MprisRootAdaptor::MprisRootAdaptor(NowPlayingBridge& bridge)
    : QDBusAbstractAdaptor(&bridge), bridge_(bridge) {}

QString MprisRootAdaptor::identity() const {
    return QStringLiteral("Lyrelle");
}

QString MprisRootAdaptor::desktopEntry() const {
    return QString::fromLatin1(desktopEntryId);
}

void MprisRootAdaptor::Raise() {
    bridge_.raise();
}

void MprisRootAdaptor::Quit() {
    bridge_.quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(NowPlayingBridge& bridge)
    : QDBusAbstractAdaptor(&bridge), bridge_(bridge) {
    // Chaining signal to signal sends Seeked out on the player interface with no slot in between.
    connect(&bridge, &NowPlayingBridge::seeked, this, &MprisPlayerAdaptor::Seeked);
}

QString MprisPlayerAdaptor::playbackStatus() const {
    return bridge_.playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    return bridge_.metadata();
}

qlonglong MprisPlayerAdaptor::position() const {
    return bridge_.positionMicroseconds();
}

double MprisPlayerAdaptor::volume() const {
    return bridge_.volume();
}

void MprisPlayerAdaptor::setVolume(double volume) {
    bridge_.setVolume(volume);
}

bool MprisPlayerAdaptor::hasTrack() const {
    return bridge_.hasTrack();
}

void MprisPlayerAdaptor::Play() {
    bridge_.play();
}

void MprisPlayerAdaptor::Pause() {
    bridge_.pause();
}

void MprisPlayerAdaptor::PlayPause() {
    bridge_.playPause();
}

void MprisPlayerAdaptor::Stop() {
    bridge_.stop();
}

void MprisPlayerAdaptor::Next() {
    bridge_.next();
}

void MprisPlayerAdaptor::Previous() {
    bridge_.previous();
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
    bridge_.seekBy(offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    bridge_.setPosition(trackId, position);
}

} // namespace lyrelle
