#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Library/Albums/AlbumShelfVM.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#ifndef Q_MOC_RUN
#include "Library/LibraryStats.hpp"
#include "Views/Common/PageLoader.hpp"
#endif

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <stop_token>

namespace lyrelle {

class AppContext;

// The home page: the greeting and the library's summary, the tracks played last, the albums added
// last, the downloaded albums and the playlists, or what shows in their place while the library is
// empty. Its loader reads the counts, both shelves and the recently played tracks one after the
// other, each shown as soon as it is read; the page's state starts again with each new page.
//
// Threading: main thread only.
class HomeVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY greetingChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY statsChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(bool admin READ admin NOTIFY greetingChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY greetingChanged)
    Q_PROPERTY(lyrelle::TrackListVM* recentlyPlayed READ recentlyPlayed CONSTANT)
    Q_PROPERTY(lyrelle::AlbumShelfVM* recentAlbums READ recentAlbums CONSTANT)
    Q_PROPERTY(lyrelle::AlbumShelfVM* downloadedAlbums READ downloadedAlbums CONSTANT)
    Q_PROPERTY(bool showsRecentlyPlayed READ showsRecentlyPlayed NOTIFY sectionsChanged)
    Q_PROPERTY(bool showsRecentAlbums READ showsRecentAlbums NOTIFY sectionsChanged)
    Q_PROPERTY(QString recentAlbumsTitle READ recentAlbumsTitle NOTIFY sectionsChanged)
    Q_PROPERTY(bool showsDownloadedAlbums READ showsDownloadedAlbums NOTIFY sectionsChanged)
    // One map per playlist, in the model's order: "id", "name", "count", "artworkIDs".
    Q_PROPERTY(QVariantList playlists READ playlists NOTIFY playlistsChanged)

public:
    // Named as QML needs them: capitalised.
    enum class Content { Library, FirstSync, Empty, NeverSynced };
    Q_ENUM(Content)

    // The most albums a shelf shows, and the most recently played tracks listed.
    static constexpr std::int64_t shelfLimit = 24;
    static constexpr std::int64_t recentlyPlayedLimit = 8;

    explicit HomeVM(QObject* parent = nullptr);
    ~HomeVM() override;

    bool loaded() const { return loaded_; }
    const LibraryStats& stats() const { return stats_; }
    QString greeting() const;
    QString summary() const;
    Content content() const;
    bool admin() const;
    QString emptyMessage() const;
    TrackListVM* recentlyPlayed() { return &recentlyPlayed_; }
    AlbumShelfVM* recentAlbums() { return &recentAlbums_; }
    AlbumShelfVM* downloadedAlbums() { return &downloadedAlbums_; }
    bool showsRecentlyPlayed() const;
    bool showsRecentAlbums() const;
    QString recentAlbumsTitle() const;
    bool showsDownloadedAlbums() const;
    QVariantList playlists() const;

    // Every link of the page: the section of the sidebar named as `SidebarItem::Kind` names it
    // ("history", "albums", "downloads", "admin"), or a playlist's page.
    Q_INVOKABLE void open(const QString& section);
    Q_INVOKABLE void openPlaylist(const QString& playlistID);

signals:
    void loadedChanged();
    void greetingChanged();
    void statsChanged();
    void contentChanged();
    void sectionsChanged();
    void playlistsChanged();

private:
    // The first load starts.
    void attach(AppContext& context) override;
    void load(std::uint64_t run, const std::stop_token& stop);
    void loadAlbums(std::uint64_t run, const std::stop_token& stop);
    void loadRecentlyPlayed(std::uint64_t run, const std::stop_token& stop);
    void setShelf(AlbumShelfVM& shelf, std::string_view field, std::uint64_t run, std::vector<Album> albums);

    LibraryStats stats_;
    bool loaded_ = false;
    TrackListVM recentlyPlayed_;
    AlbumShelfVM recentAlbums_;
    AlbumShelfVM downloadedAlbums_;
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run.number, run.stop); }};
};

} // namespace lyrelle
