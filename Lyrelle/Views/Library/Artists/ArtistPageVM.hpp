#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Library/Albums/AlbumShelfVM.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#ifndef Q_MOC_RUN
#include "Library/Artist.hpp"
#include "Views/Common/PageLoader.hpp"
#include "Views/Library/Artists/ArtistRules.hpp"
#endif

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace lyrelle {

class AppContext;

// The page of one artist: the artist, its albums and its tracks read from the store whenever the
// library, the filter or the artist changes, each shown as soon as it is read; the header's counts
// and buttons. The track rows draw the first tracks only, while playing a row, "Lire",
// "Aléatoire" and "Tout télécharger" take every loaded track.
//
// Threading: main thread only. Destroying it cancels its running load.
class ArtistPageVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString artistID READ artistID WRITE setArtistID NOTIFY artistIDChanged)
    Q_PROPERTY(lyrelle::AlbumShelfVM* albums READ albums CONSTANT)
    Q_PROPERTY(lyrelle::TrackListVM* list READ list CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY shownChanged)
    Q_PROPERTY(bool hasArtist READ hasArtist NOTIFY shownChanged)
    // Loaded, and the store knows no such artist.
    Q_PROPERTY(bool notFound READ notFound NOTIFY shownChanged)
    Q_PROPERTY(QString name READ name NOTIFY shownChanged)
    Q_PROPERTY(QString artworkId READ artworkId NOTIFY shownChanged)
    Q_PROPERTY(QString counts READ counts NOTIFY shownChanged)
    Q_PROPERTY(bool hasAlbums READ hasAlbums NOTIFY shownChanged)
    Q_PROPERTY(bool hasTracks READ hasTracks NOTIFY shownChanged)
    Q_PROPERTY(bool downloadShown READ downloadShown NOTIFY shownChanged)
    Q_PROPERTY(bool downloadEnabled READ downloadEnabled NOTIFY shownChanged)

public:
    explicit ArtistPageVM(QObject* parent = nullptr);

    const QString& artistID() const { return artistID_; }
    void setArtistID(const QString& id);
    AlbumShelfVM* albums() { return &albums_; }
    TrackListVM* list() { return &list_; }

    bool loaded() const { return loaded_; }
    bool hasArtist() const { return artist_.has_value(); }
    bool notFound() const { return loaded_ && !artist_; }
    QString name() const;
    QString artworkId() const;
    QString counts() const;
    bool hasAlbums() const { return !albums_.isEmpty(); }
    bool hasTracks() const { return !tracks().empty(); }
    bool downloadShown() const { return downloadButton().shown; }
    bool downloadEnabled() const { return downloadButton().enabled; }

    Q_INVOKABLE void play();
    Q_INVOKABLE void shuffle();
    Q_INVOKABLE void downloadAll();

signals:
    void artistIDChanged();
    void shownChanged();

private:
    void attach(AppContext& context) override;
    void startLoading();
    void load(const PageLoader::Run& run);
    const std::vector<Track>& tracks() const { return list_.rows()->tracks(); }
    ArtistRules::DownloadButton downloadButton() const;

    QString artistID_;
    AlbumShelfVM albums_;
    TrackListVM list_;
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run); }};

    std::optional<Artist> artist_;
    bool loaded_ = false;
};

} // namespace lyrelle
