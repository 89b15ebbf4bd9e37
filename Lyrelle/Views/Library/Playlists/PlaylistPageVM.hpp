#pragma once

#include "Views/Common/PageLoader.hpp"
#include "Views/Common/ViewModel.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#ifndef Q_MOC_RUN
#include "Library/Playlist.hpp"
#include "Views/Library/Playlists/PlaylistPageRules.hpp"
#endif

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle {

class AppContext;

// The page of one playlist: the playlist and its entries read from the store whenever the library,
// the filter or the playlist changes, the header, the rows' selection, and the page's edits. An edit
// (a move, a deletion of rows, a removal from a row's menu) changes the rows at once and writes the
// new order with one call, stated against the entries the page last read so that entries added
// since (a drop, another device's sync) are never deleted by it. Its rows are `list`'s.
//
// Threading: main thread only. Destroying it cancels its running load.
class PlaylistPageVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString playlistID READ playlistID WRITE setPlaylistID NOTIFY playlistIDChanged)
    Q_PROPERTY(lyrelle::TrackListVM* list READ list CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY shownChanged)
    Q_PROPERTY(bool hasPlaylist READ hasPlaylist NOTIFY shownChanged)
    // Loaded, and the store knows no such playlist.
    Q_PROPERTY(bool notFound READ notFound NOTIFY shownChanged)
    Q_PROPERTY(QString name READ name NOTIFY shownChanged)
    Q_PROPERTY(QStringList artworkIDs READ artworkIDs NOTIFY shownChanged)
    Q_PROPERTY(QString infoLine READ infoLine NOTIFY shownChanged)
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY shownChanged)
    Q_PROPERTY(QString offlineText READ offlineText NOTIFY shownChanged)
    Q_PROPERTY(QString offlineSymbol READ offlineSymbol NOTIFY shownChanged)
    Q_PROPERTY(QString offlineHelp READ offlineHelp NOTIFY shownChanged)
    Q_PROPERTY(bool offlineEnabled READ offlineEnabled NOTIFY shownChanged)
    // The selected rows, ascending.
    Q_PROPERTY(QList<int> selectedRows READ selectedRows NOTIFY selectionChanged)

public:
    explicit PlaylistPageVM(QObject* parent = nullptr);

    const QString& playlistID() const { return playlistID_; }
    void setPlaylistID(const QString& id);
    TrackListVM* list() { return &list_; }

    bool loaded() const { return loaded_; }
    bool hasPlaylist() const { return playlist_.has_value(); }
    bool notFound() const { return loaded_ && !playlist_; }
    QString name() const;
    QStringList artworkIDs() const;
    QString infoLine() const;
    bool hasEntries() const { return !entries_.empty(); }
    const QString& offlineText() const { return offline_.text; }
    const QString& offlineSymbol() const { return offline_.symbol; }
    const QString& offlineHelp() const { return offline_.help; }
    bool offlineEnabled() const { return offline_.enabled; }
    QList<int> selectedRows() const;
    const std::vector<PlaylistEntry>& entries() const { return entries_; }

    Q_INVOKABLE void play();
    Q_INVOKABLE void shuffle();
    // Keeps the playlist offline, or stops keeping it.
    Q_INVOKABLE void offlineClicked();
    Q_INVOKABLE void rename(const QString& name);
    Q_INVOKABLE void deletePlaylist();

    // A click on a row: alone, with Ctrl added or taken away, with Shift the rows from the last
    // click's.
    Q_INVOKABLE void select(int row, int modifiers);
    // The row at `from` goes to index `to`.
    Q_INVOKABLE void move(int from, int to);
    Q_INVOKABLE void removeRows(const QList<int>& rows);
    // Delete or Backspace on the list.
    Q_INVOKABLE void removeSelected();
    // Every entry with the id of the entry at `row`, when that entry is still of the track
    // `trackID`: a menu opened before the rows changed must not take another entry.
    Q_INVOKABLE void removeEntryAt(int row, const QString& trackID);
    // Text dropped on the list: one track id per line, appended in that order.
    Q_INVOKABLE void drop(const QString& text);

signals:
    void playlistIDChanged();
    void shownChanged();
    void selectionChanged();

private:
    void attach(AppContext& context) override;
    void startLoading();
    void load(const PageLoader::Run& run);
    void showEntries(std::vector<PlaylistEntry> entries);
    // Shows `edited` and writes it against the entries last read.
    void edit(std::vector<PlaylistEntry> edited);
    void derive();
    void clearSelection();
    bool hasSession() const;

    QString playlistID_;
    TrackListVM list_;
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run); }};

    std::optional<Playlist> playlist_;
    std::vector<PlaylistEntry> entries_;
    // The entry ids as the store last gave them: what every edit is an edit of.
    QStringList known_;
    bool loaded_ = false;
    PlaylistPageRules::OfflineButton offline_;
    std::vector<int> selected_;
    int anchor_ = -1;
};

} // namespace lyrelle
