#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Library/Albums/AlbumShelfVM.hpp"
#include "Views/Library/Artists/ArtistListModel.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#ifndef Q_MOC_RUN
#include "Library/LibraryStore.hpp"
#include "Model/AppliedRuns.hpp"
#include "Model/KeyedTask.hpp"
#endif

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

namespace lyrelle {

class AppContext;
class StoreBridge;

// The search page: the store's artists, albums and tracks for the search text, searched again a
// short moment after each change of the text, of the library or of the filter. A search waits
// `debounce` and only the last of quick changes reaches the store; the results of the text before
// stay until the new ones arrive. The page's state starts again with each new page.
//
// Threading: main thread only.
class SearchVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lyrelle::ArtistListModel* artists READ artists CONSTANT)
    // The album cards and what they do.
    Q_PROPERTY(lyrelle::AlbumShelfVM* albums READ albums CONSTANT)
    Q_PROPERTY(lyrelle::TrackListVM* tracks READ tracks CONSTANT)
    Q_PROPERTY(bool hasArtists READ hasArtists NOTIFY resultsChanged)
    Q_PROPERTY(bool hasAlbums READ hasAlbums NOTIFY resultsChanged)
    Q_PROPERTY(bool hasTracks READ hasTracks NOTIFY resultsChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyStateChanged)

public:
    static constexpr std::chrono::milliseconds debounce{90};

    explicit SearchVM(QObject* parent = nullptr);
    ~SearchVM() override;

    // Reads go through `bridge` instead of the session's; set before the context. Outlives the page.
    void setStoreBridge(StoreBridge& bridge) { bridge_ = &bridge; }

    ArtistListModel* artists() { return &artists_; }
    AlbumShelfVM* albums() { return &albums_; }
    TrackListVM* tracks() { return &tracks_; }
    bool hasArtists() const { return !artists_.artists().empty(); }
    bool hasAlbums() const { return !albums_.isEmpty(); }
    bool hasTracks() const { return !tracks_.rows()->tracks().empty(); }
    // The text whose results show; empty before the first search ends.
    const QString& searched() const { return searched_; }
    bool showsEmptyState() const;
    QString emptyTitle() const;
    QString emptyMessage() const;

    // A search waits out the debounce.
    bool searchPending() const { return debounce_.isActive(); }
    // Ends the debounce at once, as its timer does when it runs out.
    void endDebounce();

    // The artist cell's tap: the artist's page.
    Q_INVOKABLE void openArtist(int row);

signals:
    void resultsChanged();
    void emptyStateChanged();

private:
    // The first search starts.
    void attach(AppContext& context) override;
    // Starts a new search when the text, the revision or the filter changed.
    void follow();
    void apply(std::uint64_t run, const QString& query, LibraryStore::SearchResults results);
    bool filter() const;

    ArtistListModel artists_;
    AlbumShelfVM albums_;
    TrackListVM tracks_;
    QString searched_;
    std::unique_ptr<StoreBridge> sessionBridge_;
    StoreBridge* bridge_ = nullptr;
    KeyedTask task_;
    // The run waiting out the debounce, and the text it searches.
    std::optional<KeyedTask::Run> waiting_;
    QString query_;
    QTimer debounce_;
    AppliedRuns applied_;
};

} // namespace lyrelle
