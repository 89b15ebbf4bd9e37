/*
 * Declares the implementation of AppActions that works on a real AppModel. Views hold the abstract
 * base and call through it, so this header matters only to the code that builds the object. The
 * model is held by reference and must outlive it, while the file revealer is a member and lives
 * exactly as long. A new operation has to be declared pure virtual in AppActions first, then
 * overridden here.
 */
#pragma once

#include "Views/Common/AppActions.hpp"
#include "Views/Common/FileRevealer.hpp"

namespace lyrelle {

// A forward declaration is enough for the reference below and keeps the model's header out of
// files that include this one.
class AppModel;

// The views' operations carried out by the application model. Main thread only.
class AppModelActions final : public AppActions {
    Q_OBJECT

public:
    // The parent, when given, owns this object in the usual Qt way; it has no bearing on the
    // lifetime of the model.
    explicit AppModelActions(AppModel& model, QObject* parent = nullptr);

    void openFiles(const QList<QUrl>& urls) override;
    // `done` may be empty here.
    void createPlaylist(const QString& name, const QStringList& trackIDs,
                        std::function<void(const std::optional<QString>&)> done) override;
    void playPlaylist(const QString& playlistID) override;
    void pinPlaylist(const QString& playlistID) override;
    void unpinPlaylist(const QString& playlistID) override;
    void renamePlaylist(const QString& playlistID, const QString& name) override;
    void deletePlaylist(const QString& playlistID) override;
    void addTracksToPlaylist(const QString& playlistID, const QStringList& trackIDs) override;
    void editPlaylistEntries(const QString& playlistID, const QStringList& known,
                             const QStringList& edited) override;
    void analyzeLoudness(std::int64_t limit) override;
    void performSync() override;
    void performFullSync() override;
    void signInWithPasskey() override;
    // Stores the setting only; the next method switches the live state.
    void storeForcedOffline(bool on) override;
    void setConnectivityForcedOffline(bool on) override;
    void refreshAccount() override;
    void goBack() override;

    void play(const std::vector<Track>& tracks, std::int64_t start) override;
    void playNext(const std::vector<Track>& tracks) override;
    void addToQueue(const std::vector<Track>& tracks) override;
    void downloadTracks(const std::vector<Track>& tracks) override;
    void removeDownloads(const std::vector<Track>& tracks) override;
    void toggleFavorite(const Track& track) override;
    void addToPlaylist(const QString& playlistID, const std::vector<Track>& tracks) override;
    void navigate(const Route& route) override;
    void toast(const QString& text, bool isError) override;
    // Served by revealer_, not by the model.
    void reveal(const std::filesystem::path& file) override;

    void playShuffled(const std::vector<Track>& tracks) override;
    void pinAlbum(const Album& album) override;
    void unpinAlbum(const Album& album) override;
    void toggleAlbumFavorite(const Album& album) override;
    void removeUnfinishedDownloads(const std::vector<Track>& tracks) override;

    void signInWithBrowser() override;
    void cancelSignIn() override;
    void openVerificationURL(const QString& url) override;
    void signOut() override;

    void pauseDownload(const QString& trackID) override;
    void resumeDownload(const QString& trackID) override;
    void removeDownload(const QString& trackID) override;
    void retryFailedDownloads() override;
    void setDownloadsPaused(bool paused) override;
    void pinLibrary() override;
    void unpinLibrary() override;
    // `done` must be callable, as it is invoked without a check.
    void libraryDownloadEstimate(
        std::function<void(std::int64_t needed, std::int64_t free, std::int64_t tracks)> done) override;
    void removeDownloadsUnpinningLibrary(const QStringList& trackIDs) override;
    void openFolder(const std::filesystem::path& folder) override;

private:
    // Not owned, and never rebound after construction.
    AppModel& model_;
    // Held by value, which is why its full header is included above.
    FileRevealer revealer_;
};

} // namespace lyrelle
