#pragma once

#include "Views/Common/PageLoader.hpp"
#include "Views/Common/ViewModel.hpp"
#include "Views/Library/Albums/AlbumActionsController.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#ifndef Q_MOC_RUN
#include "Views/Library/Albums/AlbumPageRules.hpp"
#endif

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

namespace lyrelle {

class AppContext;

// The page of one album: the album and its tracks read from the store whenever the library, the
// filter or the album changes, the header, the download control following the running downloads
// and the connection, the footer, and what the page's buttons do. Its rows are `list`'s.
//
// Threading: main thread only. Destroying it cancels its running load.
class AlbumPageVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString albumID READ albumID WRITE setAlbumID NOTIFY albumIDChanged)
    Q_PROPERTY(lyrelle::TrackListVM* list READ list CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY shownChanged)
    Q_PROPERTY(bool hasAlbum READ hasAlbum NOTIFY shownChanged)
    // Loaded, and the store knows no such album.
    Q_PROPERTY(bool notFound READ notFound NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QString artistName READ artistName NOTIFY shownChanged)
    Q_PROPERTY(QString artworkId READ artworkId NOTIFY shownChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY shownChanged)
    Q_PROPERTY(QString facts READ facts NOTIFY shownChanged)
    // The first track's quality; empty without tracks.
    Q_PROPERTY(QString quality READ quality NOTIFY shownChanged)
    Q_PROPERTY(QString qualityBadgeLabel READ qualityBadgeLabel NOTIFY shownChanged)
    Q_PROPERTY(int qualityBadgeTint READ qualityBadgeTint NOTIFY shownChanged)
    // "complete", "inProgress" or "notDownloaded".
    Q_PROPERTY(QString downloadState READ downloadState NOTIFY shownChanged)
    Q_PROPERTY(QString controlText READ controlText NOTIFY shownChanged)
    // Empty while in progress: the ring shows instead.
    Q_PROPERTY(QString controlSymbol READ controlSymbol NOTIFY shownChanged)
    Q_PROPERTY(QString controlHelp READ controlHelp NOTIFY shownChanged)
    Q_PROPERTY(bool controlEnabled READ controlEnabled NOTIFY shownChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY shownChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY shownChanged)
    // While true, the removal confirmation shows; the page closes it by writing false.
    Q_PROPERTY(bool confirmRemove READ confirmRemove WRITE setConfirmRemove NOTIFY confirmRemoveChanged)

public:
    using ViewModel::ViewModel;

    const QString& albumID() const { return albumID_; }
    void setAlbumID(const QString& id);
    TrackListVM* list() { return &list_; }

    bool loaded() const { return loaded_; }
    bool hasAlbum() const { return album_.has_value(); }
    bool notFound() const { return loaded_ && !album_; }
    QString title() const;
    QString artistName() const;
    QString artworkId() const;
    bool favorite() const { return album_ && album_->favorite; }
    const QString& facts() const { return shown_.facts; }
    const QString& quality() const { return shown_.quality; }
    const QString& qualityBadgeLabel() const { return shown_.badgeLabel; }
    int qualityBadgeTint() const { return shown_.badgeTint; }
    QString downloadState() const;
    const QString& controlText() const { return shown_.control.text; }
    const QString& controlSymbol() const { return shown_.control.symbol; }
    const QString& controlHelp() const { return shown_.control.help; }
    bool controlEnabled() const { return shown_.control.enabled; }
    double fraction() const { return shown_.fraction; }
    const QString& footer() const { return shown_.footer; }
    bool confirmRemove() const { return confirmRemove_; }
    void setConfirmRemove(bool shown);

    Q_INVOKABLE void play();
    Q_INVOKABLE void shuffle();
    Q_INVOKABLE void openArtist();
    Q_INVOKABLE void toggleFavorite();
    // The download control's click: download, cancel what is left, or ask before removing.
    Q_INVOKABLE void downloadControlClicked();
    // "Supprimer le téléchargement" in the confirmation; closes it either way.
    Q_INVOKABLE void confirmRemoval();
    // The album's menu, as the album cards list it; empty before the album has loaded.
    Q_INVOKABLE QVariantList menu();
    // Carries out entry `entry` of the menu last opened, or its submenu's entry `child`.
    Q_INVOKABLE void trigger(int entry, int child = -1);

signals:
    void albumIDChanged();
    void shownChanged();
    void confirmRemoveChanged();

private:
    void attach(AppContext& context) override;
    // What the page shows beside the album's own fields, derived from the album, its tracks, the
    // running downloads and the connection.
    struct Shown {
        QString facts;
        QString quality;
        QString badgeLabel;
        int badgeTint = 0;
        AlbumPageRules::DownloadState state = AlbumPageRules::DownloadState::notDownloaded;
        AlbumPageRules::Control control;
        double fraction = 0;
        QString footer;

        bool operator==(const Shown&) const = default;
    };

    void startLoading();
    void load(const PageLoader::Run& run);
    void setTracks(std::vector<Track> tracks);
    // Recomputes what the page shows; announces it when it changed.
    void derive(bool force = false);
    bool hasSession() const;

    QString albumID_;
    TrackListVM list_;
    PageLoader loader_{[this](const PageLoader::Run& run) { load(run); }};
    AlbumActionsController albumActions_;

    std::optional<Album> album_;
    bool loaded_ = false;
    bool confirmRemove_ = false;
    Shown shown_;
    // The active tracks as the page last drew them: what "cancel" removes.
    std::vector<Track> active_;
};

} // namespace lyrelle
