/*
 * Serves tracks to Qt views from three vectors that share one row index: tracks, numbers and
 * placements. Setters store new state, then announce the rows and roles it touches, and views come
 * back through data, which works out playability and opacity on demand. rowCount caps what views
 * see at the row limit while the vectors keep the whole list, so notifications are bounded by
 * rowCount and not by the vectors' size.
 */
#include "Views/Tracks/TrackListModel.hpp"

#include "Base/SerialQueue.hpp"
#include "Library/Format.hpp"
#include "Views/Common/BadgeRules.hpp"
#include "Views/Common/RowChanges.hpp"
#include "Views/Tracks/TrackRowRules.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace lyrelle {

namespace {

// Freeing a long list takes longer than a frame (100,000 tracks hold about a million strings), so a
// list that long, replaced or dropped with its page, is freed on a thread of its own.
constexpr std::size_t freedAside = 1000;

// Owns its argument: 999 tracks are freed on the calling thread as the function returns, 1000 are
// moved to the queue.
void release(std::vector<Track> tracks) {
    if (tracks.size() < freedAside) {
        return;
    }
    // Created by the first long list and shared by all the models after that.
    static SerialQueue queue("lyrelle.views.release");
    // Freed within the task: the queue destroys a finished task under its lock.
    queue.post([tracks = std::move(tracks)]() mutable {
        tracks.clear();
        tracks.shrink_to_fit();
    });
}

} // namespace

TrackListModel::~TrackListModel() {
    release(std::move(tracks_));
}

void TrackListModel::setTracks(std::vector<Track> tracks, std::vector<std::optional<qint64>> numbers,
                               std::vector<TrackPlacement> placements) {
    // Pads with defaults or cuts to one entry per track, because data indexes all three vectors
    // with the same row and no further check.
    numbers.resize(tracks.size());
    placements.resize(tracks.size());
    // Must run before the members are replaced, since both lambdas compare the incoming rows with
    // the current ones: the first by id only, the second by everything a row holds.
    const RowChanges changes = rowChanges(
        tracks_.size(), tracks.size(), [&](std::size_t row) { return tracks[row].id == tracks_[row].id; },
        [&](std::size_t row) {
            return tracks[row] == tracks_[row] && numbers[row] == numbers_[row] &&
                   placements[row] == placements_[row];
        });
    if (changes.newList) {
        beginResetModel();
    }
    // The old list is kept until the views have been notified, then handed to release.
    std::vector<Track> former = std::exchange(tracks_, std::move(tracks));
    numbers_ = std::move(numbers);
    placements_ = std::move(placements);
    if (changes.newList) {
        endResetModel();
    } else if (changes.first && *changes.first < std::size_t(rowCount())) {
        emit dataChanged(index(int(*changes.first)),
                         index(int(std::min(changes.last, std::size_t(rowCount()) - 1))));
    }
    release(std::move(former));
}

void TrackListModel::appendTracks(std::vector<Track> tracks) {
    // Only rows that become visible are announced. With a limit of 50, adding 20 tracks to 40
    // inserts rows 40 to 49; the other 10 are stored without a signal. Once the limit is reached,
    // or when nothing is added, no insertion is begun.
    const std::size_t shownBefore = std::min(tracks_.size(), rowLimit_);
    const std::size_t shownAfter = std::min(tracks_.size() + tracks.size(), rowLimit_);
    if (shownAfter > shownBefore) {
        beginInsertRows({}, int(shownBefore), int(shownAfter) - 1);
    }
    tracks_.insert(tracks_.end(), std::make_move_iterator(tracks.begin()),
                   std::make_move_iterator(tracks.end()));
    numbers_.resize(tracks_.size());
    placements_.resize(tracks_.size());
    if (shownAfter > shownBefore) {
        endInsertRows();
    }
}

void TrackListModel::setRowLimit(std::size_t limit) {
    // Views reread everything after a reset, which happens even if the limit is the same as
    // before.
    beginResetModel();
    rowLimit_ = limit;
    endResetModel();
}

void TrackListModel::setOnline(bool online) {
    if (online != online_) {
        online_ = online;
        // Opacity is computed from playability, so the two roles are announced together.
        announce({playableRole, opacityRole});
    }
}

void TrackListModel::setHasSession(bool hasSession) {
    if (hasSession != hasSession_) {
        hasSession_ = hasSession;
        announce({playableRole, opacityRole});
    }
}

void TrackListModel::setAvailabilityCheck(OfflineAvailabilityCache::Check check) {
    availability_.setCheck(std::move(check));
    announce({playableRole, opacityRole});
}

void TrackListModel::invalidateAvailability() {
    availability_.invalidate();
    // Answers are dropped even while online, so that going offline later asks again; the redraw is
    // skipped because online rows do not depend on them.
    if (!online_) {
        announce({playableRole, opacityRole});
    }
}

void TrackListModel::setCurrentTrackID(const std::optional<std::string>& id) {
    if (id == currentID_) {
        return;
    }
    // The new id is stored before either announcement, because a view may call data from within
    // the signal. Both the row that loses the mark and the one that gains it need a redraw.
    const std::optional<std::string> before = std::exchange(currentID_, id);
    announceRowsOf(before, {isCurrentRole});
    announceRowsOf(currentID_, {isCurrentRole});
}

// An out-of-range row yields an invalid index, for which data returns an empty value, read here as
// false.
bool TrackListModel::isPlayable(int row) {
    return data(index(row), playableRole).toBool();
}

void TrackListModel::announce(const QList<int>& roles) {
    // An empty list has no last row to name in the signal.
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), roles);
    }
}

void TrackListModel::announceRowsOf(const std::optional<std::string>& id, const QList<int>& roles) {
    if (!id) {
        return;
    }
    // Goes through all visible rows without stopping at a match, so a track listed twice is
    // updated in both places.
    for (int row = 0; row < rowCount(); ++row) {
        if (tracks_[std::size_t(row)].id == *id) {
            emit dataChanged(index(row), index(row), roles);
        }
    }
}

int TrackListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(std::min(tracks_.size(), rowLimit_));
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    // Turns away indexes that are out of range, belong to another model or have a parent, before
    // any vector is accessed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Track& track = tracks_[std::size_t(index.row())];
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    switch (role) {
    case idRole:
        return text(track.id);
    case titleRole:
        return text(track.title);
    case artistNameRole:
        return text(track.artistName);
    case albumTitleRole:
        return text(track.albumTitle);
    case artworkIDRole:
        return track.artworkID ? text(*track.artworkID) : QString();
    case externalKeyRole:
        return track.externalFileURL ? text(track.id) : QString();
    case durationTextRole:
        return text(Format::duration(double(track.durationMs) / 1000));
    case favoriteRole:
        return track.favorite;
    case badgeLabelRole:
    case badgeTintRole: {
        const auto badge = BadgeRules::badge(track);
        if (role == badgeLabelRole) {
            return badge ? badge->label : QString();
        }
        return badge ? int(badge->tint) : 0;
    }
    case downloadStateRole:
        return track.downloadState ? text(std::string(lyrelle::text(*track.downloadState))) : QString();
    case removedRemotelyRole:
        return track.removedRemotely;
    case numberRole:
        return numbers_[std::size_t(index.row())].value_or(-1);
    case isCurrentRole:
        // With no current track the optional is empty and equals no id, so no row is marked.
        return currentID_ == track.id;
    case playableRole:
        // Availability is passed as a callable, so the cache is consulted only if the rule needs
        // it.
        return TrackRowRules::playable(online_, hasSession_,
                                       [&] { return availability_.isAvailable(track); });
    case opacityRole:
        // Asks for the playable role instead of repeating its test, so a row's dimming cannot
        // disagree with it.
        return TrackRowRules::opacity(data(index, playableRole).toBool());
    case accessibleNameRole:
        return TrackRowRules::accessibleName(text(track.title), text(track.artistName));
    case headingTextRole:
        return placements_[std::size_t(index.row())].heading;
    case headingTopPaddingRole:
        return placements_[std::size_t(index.row())].headingTopPadding;
    case showArtistRole:
        return placements_[std::size_t(index.row())].showArtist;
    case showDividerRole:
        return placements_[std::size_t(index.row())].showDivider;
    default:
        return {};
    }
}

// QML delegates use these strings, so renaming one breaks its bindings without a compile error.
// Some differ from the enumerators, such as "rowOpacity" for opacityRole.
QHash<int, QByteArray> TrackListModel::roleNames() const {
    return {{idRole, "trackId"},
            {titleRole, "title"},
            {artistNameRole, "artistName"},
            {albumTitleRole, "albumTitle"},
            {artworkIDRole, "artworkId"},
            {externalKeyRole, "externalKey"},
            {durationTextRole, "durationText"},
            {favoriteRole, "favorite"},
            {badgeLabelRole, "badgeLabel"},
            {badgeTintRole, "badgeTint"},
            {downloadStateRole, "downloadState"},
            {removedRemotelyRole, "removedRemotely"},
            {numberRole, "number"},
            {isCurrentRole, "isCurrent"},
            {playableRole, "playable"},
            {accessibleNameRole, "accessibleName"},
            {opacityRole, "rowOpacity"},
            {headingTextRole, "headingText"},
            {headingTopPaddingRole, "headingTopPadding"},
            {showArtistRole, "showArtist"},
            {showDividerRole, "showDivider"}};
}

} // namespace lyrelle
