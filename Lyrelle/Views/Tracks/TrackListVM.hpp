#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Tracks/TrackListModel.hpp"
#ifndef Q_MOC_RUN
#include "Views/Tracks/TrackMenuController.hpp"
#endif

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// A list of track rows: its rows following the player, the connection and the library, what a
// row's double click, accessibility action and menu do. Playing a row plays the whole list from
// that row. Rows are addressed by their index in `rows`.
//
// Threading: main thread only.
class TrackListVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lyrelle::TrackListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    // The container shows a playlist: the menu offers "Retirer de cette liste" (removeRequested).
    Q_PROPERTY(bool playlistRemoval MEMBER playlistRemoval_ NOTIFY playlistRemovalChanged)

public:
    using ViewModel::ViewModel;

    TrackListModel* rows() { return &rows_; }
    const TrackListModel* rows() const { return &rows_; }
    bool playing() const { return playing_; }

    // The first cell of a row: a map of "symbol", "text" and "accent". `number` -1: none.
    Q_INVOKABLE QVariantMap stateCell(bool isCurrent, bool isPlaying, bool hovering, bool playable,
                                      int number) const;
    // The double click: offline, a track not on this computer only shows why it does not play.
    Q_INVOKABLE void activate(int row);
    // The accessibility action: plays without the offline test.
    Q_INVOKABLE void playRow(int row);
    // The menu of the row's track.
    Q_INVOKABLE QVariantList menuFor(int row);
    Q_INVOKABLE void trigger(int entry, int child = -1);

signals:
    void playingChanged();
    void playlistRemovalChanged();
    // "Retirer de cette liste" on the row's track; `trackID` is the track the row showed when the
    // menu opened, so that a list changed since can tell.
    void removeRequested(int row, const QString& trackID);

private:
    void attach(AppContext& context) override;
    void followSession();
    void followPlayer();

    TrackListModel rows_;
    TrackMenuController menu_;
    bool playing_ = false;
    bool playlistRemoval_ = false;
};

} // namespace lyrelle
