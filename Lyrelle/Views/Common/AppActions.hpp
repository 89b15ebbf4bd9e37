#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/Album.hpp"
#include "Library/Track.hpp"
#include "Model/Route.hpp"
#endif

namespace lyrelle {

// The application model's operations that the views start. The application forwards them to
// `AppModel`; view tests put a recording fake in its place.
//
// Threading: main thread only. An operation that awaits work calls `done` on the main thread once it
// has ended; a caller that may be gone by then guards its continuation itself.
class AppActions : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Plays the audio files among `urls`, in name order; nothing when none is left.
    virtual void openFiles(const QList<QUrl>& urls) = 0;
    // Creates a playlist named `name` (trimmed and cut by the model; none when blank) holding
    // `trackIDs` in their order; `done` gets its id, or none when nothing was created.
    virtual void createPlaylist(const QString& name, const QStringList& trackIDs,
                                std::function<void(const std::optional<QString>&)> done) = 0;
    // Plays the playlist's entries in order; the queue's shuffle mode stays as it is.
    virtual void playPlaylist(const QString& playlistID) = 0;
    // Keeps the playlist offline, or stops keeping it.
    virtual void pinPlaylist(const QString& playlistID) = 0;
    virtual void unpinPlaylist(const QString& playlistID) = 0;
    // The model trims and cuts the name, and ignores a blank one.
    virtual void renamePlaylist(const QString& playlistID, const QString& name) = 0;
    virtual void deletePlaylist(const QString& playlistID) = 0;
    // Adds the library's tracks among `trackIDs` to the playlist, looked up in the store; an id of
    // no track gives none.
    virtual void addTracksToPlaylist(const QString& playlistID, const QStringList& trackIDs) = 0;
    // A sync pass now, not a full one.
    virtual void performSync() = 0;
    // A full sync pass now.
    virtual void performFullSync() = 0;
    // Signs in again with a security key.
    virtual void signInWithPasskey() = 0;
    // The three steps of leaving offline mode, in this order.
    virtual void storeForcedOffline(bool on) = 0;
    virtual void setConnectivityForcedOffline(bool on) = 0;
    virtual void refreshAccount() = 0;
    // Removes the page on top of the navigation path.
    virtual void goBack() = 0;

    // --- Track rows and the track menu
    // Plays `tracks` from `start`, keeping the queue's shuffle mode; offline only those available.
    virtual void play(const std::vector<Track>& tracks, std::int64_t start) = 0;
    virtual void playNext(const std::vector<Track>& tracks) = 0;
    virtual void addToQueue(const std::vector<Track>& tracks) = 0;
    virtual void downloadTracks(const std::vector<Track>& tracks) = 0;
    virtual void removeDownloads(const std::vector<Track>& tracks) = 0;
    virtual void toggleFavorite(const Track& track) = 0;
    virtual void addToPlaylist(const QString& playlistID, const std::vector<Track>& tracks) = 0;
    virtual void navigate(const Route& route) = 0;
    virtual void toast(const QString& text, bool isError) = 0;
    // Shows the file's folder in the file manager with the file selected.
    virtual void reveal(const std::filesystem::path& file) = 0;

    // --- Album cards, the album menu and the album page
    // Plays `tracks` from the first in a new random order.
    virtual void playShuffled(const std::vector<Track>& tracks) = 0;
    // Keeps the album offline (its tracks are queued for download), or stops keeping it (the files
    // no other pin covers are deleted).
    virtual void pinAlbum(const Album& album) = 0;
    virtual void unpinAlbum(const Album& album) = 0;
    // The opposite of `album.favorite`.
    virtual void toggleAlbumFavorite(const Album& album) = 0;
    // Removes the downloads of `tracks` that are not done by the time each one goes.
    virtual void removeUnfinishedDownloads(const std::vector<Track>& tracks) = 0;

    // --- The welcome screen
    // Pairs this computer from a browser.
    virtual void signInWithBrowser() = 0;
    // Ends the running sign-in without a text.
    virtual void cancelSignIn() = 0;
    // Opens the pairing page in the browser when its address is safe to open.
    virtual void openVerificationURL(const QString& url) = 0;
    // Closes the session and forgets it; the downloads stay on disk.
    virtual void signOut() = 0;

    // --- The playlist page
    // Writes the playlist's entries as `edited`, an edit of `known` (the entries the page last read):
    // the known entries it leaves out go, entries added since stay after it; then a sync follows.
    virtual void editPlaylistEntries(const QString& playlistID, const QStringList& known,
                                     const QStringList& edited) = 0;

    // --- The audio settings
    // Measures the loudness of up to `limit` downloaded tracks not measured yet, in the background;
    // nothing without a session.
    virtual void analyzeLoudness(std::int64_t limit) = 0;

    // --- The downloads page
    // One download: pauses it (running or queued), resumes it (paused or failed), or stops it and
    // deletes its row and files.
    virtual void pauseDownload(const QString& trackID) = 0;
    virtual void resumeDownload(const QString& trackID) = 0;
    virtual void removeDownload(const QString& trackID) = 0;
    virtual void retryFailedDownloads() = 0;
    // Pauses every download, or resumes them.
    virtual void setDownloadsPaused(bool paused) = 0;
    // Keeps the whole library offline, or stops keeping it (no file goes).
    virtual void pinLibrary() = 0;
    virtual void unpinLibrary() = 0;
    // What keeping the whole library still needs: bytes, free bytes on the library folder's volume,
    // tracks; zeros without a session.
    virtual void libraryDownloadEstimate(
        std::function<void(std::int64_t needed, std::int64_t free, std::int64_t tracks)> done) = 0;
    // Stops keeping the whole library, then deletes the downloads of `trackIDs`.
    virtual void removeDownloadsUnpinningLibrary(const QStringList& trackIDs) = 0;
    // Opens the folder in the file manager.
    virtual void openFolder(const std::filesystem::path& folder) = 0;
};

} // namespace lyrelle
