/*
 * Splits the plays into tracks, headings and times: setItems hands the first two to the source
 * track model and keeps the times here, in times_. data answers the time role from times_ and
 * passes the other roles to the proxied model. Both sides are indexed by row, so they must keep
 * the same order and length.
 */
#include "Views/Library/History/HistoryListModel.hpp"

#include "Views/Common/DateTexts.hpp"

namespace lyrelle {

HistoryListModel::HistoryListModel(TrackListModel& tracks, QObject* parent)
    : QIdentityProxyModel(parent), tracks_(tracks) {
    setSourceModel(&tracks);
}

void HistoryListModel::setItems(std::vector<std::pair<PlayRecord, Track>> items, const QLocale& locale,
                                const QTimeZone& zone) {
    std::vector<Track> tracks;
    std::vector<TrackPlacement> placements;
    std::vector<QString> times;
    tracks.reserve(items.size());
    placements.reserve(items.size());
    times.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        const Timestamp playedAt = items[index].first.playedAt;
        TrackPlacement placement;
        // Only neighbours are compared, so the items must arrive ordered by time. Plays today,
        // yesterday and yesterday put headings on rows 0 and 1, with 18 above the second. The
        // earlier item's track has been moved out by now, but its play record is intact.
        if (index == 0 || !DateTexts::sameDay(items[index - 1].first.playedAt, playedAt, zone)) {
            placement.heading = DateTexts::dayHeading(playedAt, locale, zone);
            placement.headingTopPadding = index == 0 ? 0 : dayGap;
        }
        placements.push_back(std::move(placement));
        times.push_back(DateTexts::shortTime(playedAt, locale, zone));
        tracks.push_back(std::move(items[index].second));
    }
    // In place before the track list's change: the rows it announces read them. Times of the same
    // tracks may move on their own.
    const bool timesChanged = times != times_;
    times_ = std::move(times);
    tracks_.setTracks(std::move(tracks), {}, std::move(placements));
    // An empty list has no first or last index to announce.
    if (timesChanged && rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {timeTextRole});
    }
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (role != timeTextRole) {
        return QIdentityProxyModel::data(index, role);
    }
    // The size check covers the moment in setItems when times_ is already new and the rows are
    // still the old ones.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        std::size_t(index.row()) >= times_.size()) {
        return {};
    }
    return times_[std::size_t(index.row())];
}

QHash<int, QByteArray> HistoryListModel::roleNames() const {
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert(timeTextRole, "timeText");
    return names;
}

} // namespace lyrelle
