#pragma once

#include "Views/Tracks/TrackListModel.hpp"
// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/PlayRecord.hpp"
#include "Library/Track.hpp"
#endif

#include <QIdentityProxyModel>
#include <QLocale>
#include <QTimeZone>
#include <utility>
#include <vector>

namespace lyrelle {

// The rows of the listening history, newest play first: each play's track row (the track roles of
// the track list it shows), a day heading on the first play of each day, and the play's time of
// day. The tracks go to that track list, repeats included, so that a row plays the whole list from
// itself.
//
// Threading: main thread only.
class HistoryListModel final : public QIdentityProxyModel {
    Q_OBJECT

public:
    enum Role { timeTextRole = TrackListModel::showDividerRole + 1 };

    // Heading above the first row of a day after the first: the space that sets days apart.
    static constexpr int dayGap = 18;

    explicit HistoryListModel(TrackListModel& tracks, QObject* parent = nullptr);

    // The days and times as `locale` writes them in `zone`.
    void setItems(std::vector<std::pair<PlayRecord, Track>> items, const QLocale& locale,
                  const QTimeZone& zone);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    TrackListModel& tracks_;
    std::vector<QString> times_;
};

} // namespace lyrelle
