/*
 * Loads the three settings once in the constructor and from then on answers from members, while
 * each setter writes through to the user defaults. Texts are kept as given, without a check
 * against known values.
 */
#include "Views/Common/ViewSettings.hpp"

#include "Model/UserDefaults.hpp"

namespace lyrelle {

namespace {

// Changing a key makes stored choices under the old one unread, so the setting falls back to its
// default.
const QString albumSortKey = QStringLiteral("albumSort");
const QString trackSortKey = QStringLiteral("trackSort");
const QString nowPlayingPanelKey = QStringLiteral("nowPlayingPanel");

} // namespace

ViewSettings::ViewSettings(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults),
      albumSort_(defaults.string(albumSortKey).value_or(QStringLiteral("artist"))),
      trackSort_(defaults.string(trackSortKey).value_or(QStringLiteral("artist"))),
      nowPlayingPanel_(defaults.string(nowPlayingPanelKey).value_or(QStringLiteral("queue"))) {}

void ViewSettings::setAlbumSort(const QString& raw) {
    // Written even when equal: choosing "artist" while nothing is stored still stores it, but
    // announces nothing.
    defaults_.setString(albumSortKey, raw);
    if (raw != albumSort_) {
        albumSort_ = raw;
        emit albumSortChanged();
    }
}

void ViewSettings::setTrackSort(const QString& raw) {
    defaults_.setString(trackSortKey, raw);
    if (raw != trackSort_) {
        trackSort_ = raw;
        emit trackSortChanged();
    }
}

void ViewSettings::setNowPlayingPanel(const QString& raw) {
    defaults_.setString(nowPlayingPanelKey, raw);
    if (raw != nowPlayingPanel_) {
        nowPlayingPanel_ = raw;
        emit nowPlayingPanelChanged();
    }
}

} // namespace lyrelle
