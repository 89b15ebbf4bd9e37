#pragma once

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Views/Tracks/OfflineAvailabilityCache.hpp"
#endif
#include "Views/Tracks/TrackPlacement.hpp"

#include <QAbstractListModel>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle {

// The rows of a list of tracks, with what a row shows of the player and of the connection: which
// row is current and which rows can play. Offline, whether a track is on this computer is asked
// only for the rows a view draws, once per track until the availability is invalidated; online
// nothing is asked.
//
// Threading: main thread only; a replaced or dropped list of a thousand tracks or more is freed on a
// thread of its own.
class TrackListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        idRole = Qt::UserRole + 1,
        titleRole,
        artistNameRole,
        albumTitleRole,
        artworkIDRole,
        externalKeyRole,
        durationTextRole,
        favoriteRole,
        badgeLabelRole,
        badgeTintRole,
        downloadStateRole,
        removedRemotelyRole,
        numberRole, // -1: none
        isCurrentRole,
        playableRole,
        accessibleNameRole,
        opacityRole,
        headingTextRole,
        headingTopPaddingRole,
        showArtistRole,
        showDividerRole,
    };

    using QAbstractListModel::QAbstractListModel;
    ~TrackListModel() override;

    const std::vector<Track>& tracks() const { return tracks_; }
    // `numbers` holds the number shown by each row (none: no number); missing ones are none.
    // `placements` holds each row's heading, artist and divider; missing ones are the default.
    // The same tracks in the same order are updated in place, so that a view keeps its place.
    void setTracks(std::vector<Track> tracks, std::vector<std::optional<qint64>> numbers = {},
                   std::vector<TrackPlacement> placements = {});

    // Adds rows after the last, with no number and the default placement.
    void appendTracks(std::vector<Track> tracks);

    // At most `limit` rows are drawn; the rest of `tracks` stays for what plays the whole list.
    void setRowLimit(std::size_t limit);

    void setOnline(bool online);
    void setHasSession(bool hasSession);
    void setAvailabilityCheck(OfflineAvailabilityCache::Check check);
    // The library or the downloads changed: availability is asked again.
    void invalidateAvailability();
    void setCurrentTrackID(const std::optional<std::string>& id);

    bool isPlayable(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void announce(const QList<int>& roles);
    void announceRowsOf(const std::optional<std::string>& id, const QList<int>& roles);

    std::vector<Track> tracks_;
    std::vector<std::optional<qint64>> numbers_;
    std::vector<TrackPlacement> placements_;
    std::size_t rowLimit_ = SIZE_MAX;
    bool online_ = true;
    bool hasSession_ = false;
    std::optional<std::string> currentID_;
    // Filled while drawing, hence mutable behind the const data().
    mutable OfflineAvailabilityCache availability_;
};

} // namespace lyrelle
