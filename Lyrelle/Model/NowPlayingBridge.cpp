/*
 * Mirrors the player's state onto the session bus and turns desktop commands into player calls.
 * Track changes and ticks both end in update, where the throttle picks skip, clear or publish; the
 * last two build the property map, and announce sends what differs from published_. The throttle's
 * memory also decides hasTrack, so the status, the metadata and the Can… properties change only
 * after update has run. Commands go straight to the player or the settings, and their effects
 * reach the bus through the same observers and ticks.
 */
#include "Model/NowPlayingBridge.hpp"

#include "Audio/PlaybackController.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/ExternalArtwork.hpp"
#include "Model/MprisAdaptors.hpp"
#include "Model/NowPlayingArtwork.hpp"
#include "Session/LibrarySession.hpp"

#include <QDBusMessage>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace lyrelle {
namespace {

constexpr double microseconds = 1e6;

// Rounds to the nearest microsecond, so 1.5 seconds gives 1500000. A duration or position that is
// NaN or infinite gives 0, since llround has no defined result for those.
qint64 toMicroseconds(double seconds) {
    return std::isfinite(seconds) ? qint64(std::llround(seconds * microseconds)) : 0;
}

} // namespace

NowPlayingBridge::NowPlayingBridge(AppModel& model, QDBusConnection bus, Options options, QObject* parent)
    : QObject(parent), model_(model), bus_(std::move(bus)), options_(std::move(options)) {
    // The bridge owns both adaptors as their parent. They exist before registerObject, and the
    // object before the service name, so a client that reacts to the name finds the interfaces in
    // place.
    new MprisRootAdaptor(*this);
    new MprisPlayerAdaptor(*this);
    bus_.registerObject(QString::fromLatin1(objectPath), this);
    bus_.registerService(options_.serviceName);

    // The player announces property changes; a new current item is a track change. It is published
    // once the command that made it has finished, so that the play state is the new one.
    model_.playback().observe([guard = QPointer(this)](PlaybackProperty property) {
        // The observer may outlive the bridge, hence the guard. Queue changes that leave the
        // current track id as it was stop at the comparison below; a change to no track passes it
        // and ends in a clear.
        if (!guard || property != PlaybackProperty::queue) {
            return;
        }
        const Track* track = guard->model_.playback().currentTrack();
        const std::optional<std::string> id = track ? std::optional(track->id) : std::nullopt;
        if (id != guard->lastSeenTrackID_) {
            guard->lastSeenTrackID_ = id;
            // The bridge is the context object of the queued call, so Qt drops the call if the
            // bridge is destroyed first.
            QMetaObject::invokeMethod(
                guard, [guard] { guard->update(true); }, Qt::QueuedConnection);
        }
    });
    connect(&model_, &AppModel::ticked, this, [this] { update(false); });
    // The volume moves with the player's own controls too, not only with the desktop's.
    connect(&model_.settings(), &AppSettings::volumeChanged, this, [this] {
        sendChanged({{QStringLiteral("Volume"), volume()}});
    });
}

// Undoes the registration in reverse: the name goes before the object, so it does not point at an
// empty path meanwhile.
NowPlayingBridge::~NowPlayingBridge() {
    bus_.unregisterService(options_.serviceName);
    bus_.unregisterObject(QString::fromLatin1(objectPath));
}

// For example, the id "a:1" becomes /app/lyrelle/track/t613a31. Distinct ids give distinct paths,
// which setPosition relies on when it compares them.
QDBusObjectPath NowPlayingBridge::trackObjectPath(const std::string& trackID) {
    // Hex digits are valid in a path element whatever the id holds; the letter keeps an empty id valid.
    return QDBusObjectPath(QStringLiteral("/app/lyrelle/track/t") +
                           QString::fromLatin1(QByteArray::fromStdString(trackID).toHex()));
}

void NowPlayingBridge::update(bool force) {
    const PlaybackController& playback = model_.playback();
    const Track* track = playback.currentTrack();
    const NowPlayingThrottle::Reading reading{
        .trackID = track ? std::optional(track->id) : std::nullopt,
        .isPlaying = playback.isPlaying(),
        .position = playback.position(),
    };
    // The throttle counts in seconds: the default tick of 500 ms becomes 0.5.
    const double interval = std::chrono::duration<double>(options_.tick).count();
    switch (throttle_.decide(reading, force, interval)) {
    case NowPlayingThrottle::Decision::skip:
        return;
    case NowPlayingThrottle::Decision::clear:
        // The throttle has already forgotten the track here, so the properties built next say
        // Stopped, carry the NoTrack id and turn the Can… flags off.
        artUrl_.clear();
        announce(publishedProperties());
        return;
    // This decision requires a track id in the reading, so track is not null here.
    case NowPlayingThrottle::Decision::publishTrack: {
        // A null image: the track was not opened from disk, or its picture does not decode.
        const QImage picture = model_.externalArtwork()->image(track->id);
        const auto external = picture.isNull() ? std::nullopt : std::optional<QImage>(picture);
        const auto session = model_.session();
        const auto file = nowPlayingArtwork(*track, external, session ? &session->artwork() : nullptr,
                                            options_.spoolDirectory);
        // Set before publish, because metadata reads artUrl_ while the properties are built.
        // Without a file it becomes empty, so the previous track's picture is not shown again.
        artUrl_ = file ? QUrl::fromLocalFile(QString::fromStdString(file->string())).toString() : QString();
        publish(true);
        return;
    }
    case NowPlayingThrottle::Decision::publish:
        publish(false);
        return;
    }
}

void NowPlayingBridge::publish(bool newTrack) {
    // Read before announce, which overwrites published_ with the new status.
    const QString statusBefore = published_.value(QStringLiteral("PlaybackStatus")).toString();
    announce(publishedProperties());
    // Same track and state: the position drifted from what the controls extrapolate.
    if (!newTrack && playbackStatus() == statusBefore) {
        emit seeked(positionMicroseconds());
    }
}

// Position and volume are left out: a position jump is told by seeked, and volume changes go
// directly to sendChanged.
QVariantMap NowPlayingBridge::publishedProperties() const {
    const bool loaded = throttle_.hasTrack();
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanGoNext"), loaded},
        {QStringLiteral("CanGoPrevious"), loaded},
        {QStringLiteral("CanPlay"), loaded},
        {QStringLiteral("CanPause"), loaded},
        {QStringLiteral("CanSeek"), loaded},
    };
}

// Compares with the last announced map and sends only the differences: if just PlaybackStatus went
// from Paused to Playing, the signal holds that one entry. A key not announced before counts as
// changed. The whole new map is then remembered, even when nothing is sent.
void NowPlayingBridge::announce(const QVariantMap& properties) {
    QVariantMap changed;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (!published_.contains(it.key()) || published_.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    published_ = properties;
    sendChanged(changed);
}

void NowPlayingBridge::sendChanged(const QVariantMap& changed) {
    if (changed.isEmpty()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and the names of invalidated properties.
    // The last list is empty because changed properties travel with their values.
    signal << QString::fromLatin1(playerInterface) << changed << QStringList();
    bus_.send(signal);
}

QString NowPlayingBridge::playbackStatus() const {
    if (!throttle_.hasTrack()) {
        return QStringLiteral("Stopped");
    }
    return model_.playback().isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QVariantMap NowPlayingBridge::metadata() const {
    const PlaybackController& playback = model_.playback();
    const Track* track = playback.currentTrack();
    // Both checks are needed: the throttle learns of a change only in update, so the player may
    // have dropped its track while the throttle still holds one, or the reverse.
    if (!track || !throttle_.hasTrack()) {
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                      "/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
    }
    QVariantMap data{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackObjectPath(track->id))},
        {QStringLiteral("mpris:length"), QVariant::fromValue(toMicroseconds(playback.duration()))},
        {QStringLiteral("xesam:title"), QString::fromStdString(track->title)},
        {QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(track->artistName)}},
        {QStringLiteral("xesam:album"), QString::fromStdString(track->albumTitle)},
    };
    if (!artUrl_.isEmpty()) {
        data.insert(QStringLiteral("mpris:artUrl"), artUrl_);
    }
    return data;
}

qint64 NowPlayingBridge::positionMicroseconds() const {
    return toMicroseconds(model_.playback().position());
}

bool NowPlayingBridge::hasTrack() const {
    return throttle_.hasTrack();
}

double NowPlayingBridge::volume() const {
    // The setting is stored as given; the controls get it within 0…1.
    const double stored = model_.settings().volume();
    // NaN is tested first because clamp would pass it through; it reads as full volume.
    return std::isnan(stored) ? 1.0 : std::clamp(stored, 0.0, 1.0);
}

void NowPlayingBridge::setVolume(double volume) {
    if (std::isnan(volume)) {
        return;
    }
    // The player follows the setting (PlaybackModel).
    model_.settings().setVolume(std::clamp(volume, 0.0, 1.0));
}

void NowPlayingBridge::play() {
    model_.playback().resume();
}

void NowPlayingBridge::pause() {
    model_.playback().pause();
}

void NowPlayingBridge::playPause() {
    model_.playback().togglePlay();
}

void NowPlayingBridge::stop() {
    // Pausing keeps the queue and the place in the track, which a stop of the player would drop.
    model_.playback().pause();
}

void NowPlayingBridge::next() {
    model_.playback().next();
}

void NowPlayingBridge::previous() {
    model_.playback().previous();
}

// The offset is signed: -5000000 skips by -5.0 seconds.
void NowPlayingBridge::seekBy(qint64 offsetMicroseconds) {
    model_.playback().skip(double(offsetMicroseconds) / microseconds);
}

void NowPlayingBridge::setPosition(const QDBusObjectPath& trackID, qint64 positionMicroseconds) {
    const Track* track = model_.playback().currentTrack();
    // A request about a track that is no longer current is stale.
    if (!track || trackID != trackObjectPath(track->id)) {
        return;
    }
    model_.playback().seek(double(positionMicroseconds) / microseconds);
}

} // namespace lyrelle
