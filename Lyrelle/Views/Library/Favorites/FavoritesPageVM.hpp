#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Library/Albums/AlbumShelfVM.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#ifndef Q_MOC_RUN
#include "Views/Common/PageLoader.hpp"
#endif

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <stop_token>

namespace lyrelle {

class AppContext;

// The favourites page: the favourite tracks (`list`) and albums (`shelf`), newest favourite first,
// downloaded ones only while the filter is in effect, and "Télécharger les favoris". The tracks are
// shown before the albums are read. Without a session the page keeps what it shows.
//
// Threading: main thread only. Destroying it cancels its running load.
class FavoritesPageVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lyrelle::TrackListVM* list READ list CONSTANT)
    Q_PROPERTY(lyrelle::AlbumShelfVM* shelf READ shelf CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool showsAlbums READ showsAlbums NOTIFY sectionsChanged)
    Q_PROPERTY(bool showsTracks READ showsTracks NOTIFY sectionsChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY sectionsChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY canDownloadChanged)

public:
    explicit FavoritesPageVM(QObject* parent = nullptr);
    ~FavoritesPageVM() override;

    TrackListVM* list() { return &list_; }
    AlbumShelfVM* shelf() { return &shelf_; }
    bool loaded() const { return loaded_; }
    bool showsAlbums() const { return !shelf_.isEmpty(); }
    bool showsTracks() const { return !tracks().empty(); }
    bool showsEmptyState() const { return loaded_ && !showsAlbums() && !showsTracks(); }
    bool canDownload() const;

    // "Télécharger les favoris": every favourite track; those of favourite albums are not part of it.
    Q_INVOKABLE void downloadAll();

signals:
    void loadedChanged();
    void sectionsChanged();
    void canDownloadChanged();

private:
    // The first load starts.
    void attach(AppContext& context) override;
    const std::vector<Track>& tracks() const { return list_.rows()->tracks(); }
    void load(std::uint64_t run, const std::stop_token& stop);
    void applyAlbums(std::uint64_t run, std::vector<Album> albums);

    TrackListVM list_;
    AlbumShelfVM shelf_;
    bool loaded_ = false;
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run.number, run.stop); }};
};

} // namespace lyrelle
