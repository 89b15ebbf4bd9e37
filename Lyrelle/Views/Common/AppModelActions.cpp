/*
 * Hands the views' operations over to the application model, turning Qt strings into standard ones
 * and Qt-typed callbacks into the model's own on the way. Most methods are a single call on model_
 * or on the settings, connectivity or playback object it exposes. Revealing a file and opening a
 * folder do not reach the model: they go to the file revealer and to the desktop services. No
 * results are kept here, so what an operation yields comes back through its callback, where it has
 * one.
 */
#include "Views/Common/AppModelActions.hpp"

#include "Audio/PlaybackController.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Server/Connectivity.hpp"

#include <QDesktopServices>

namespace lyrelle {

AppModelActions::AppModelActions(AppModel& model, QObject* parent) : AppActions(parent), model_(model) {}

void AppModelActions::openFiles(const QList<QUrl>& urls) {
    model_.openFiles(urls);
}

namespace {

// Converts ids one by one to UTF-8, keeping their order and any duplicates, since both matter for
// playlist entries. An empty list gives an empty vector.
std::vector<std::string> standardStrings(const QStringList& strings) {
    std::vector<std::string> made;
    made.reserve(std::size_t(strings.size()));
    for (const QString& string : strings) {
        made.push_back(string.toStdString());
    }
    return made;
}

} // namespace

void AppModelActions::createPlaylist(const QString& name, const QStringList& trackIDs,
                                     std::function<void(const std::optional<QString>&)> done) {
    // The lambda owns the callback by move and captures nothing of this object, so it can still
    // run after this method has returned.
    model_.createPlaylist(name, standardStrings(trackIDs),
                          [done = std::move(done)](const std::optional<std::string>& id) {
                              // An empty callback is allowed: the playlist is created all the same
                              // and its id is dropped.
                              if (done) {
                                  done(id ? std::optional(QString::fromStdString(*id)) : std::nullopt);
                              }
                          });
}

void AppModelActions::playPlaylist(const QString& playlistID) {
    // The nullopt leaves the shuffle choice open, so the queue keeps the mode it has.
    model_.playPlaylist(playlistID.toStdString(), std::nullopt);
}

void AppModelActions::pinPlaylist(const QString& playlistID) {
    model_.pinPlaylist(playlistID.toStdString());
}

void AppModelActions::unpinPlaylist(const QString& playlistID) {
    model_.unpinPlaylist(playlistID.toStdString());
}

void AppModelActions::renamePlaylist(const QString& playlistID, const QString& name) {
    model_.renamePlaylist(playlistID.toStdString(), name);
}

void AppModelActions::deletePlaylist(const QString& playlistID) {
    model_.deletePlaylist(playlistID.toStdString());
}

void AppModelActions::addTracksToPlaylist(const QString& playlistID, const QStringList& trackIDs) {
    model_.addTrackIDsToPlaylist(playlistID.toStdString(), standardStrings(trackIDs));
}

void AppModelActions::editPlaylistEntries(const QString& playlistID, const QStringList& known,
                                          const QStringList& edited) {
    model_.editPlaylistEntries(playlistID.toStdString(), standardStrings(known), standardStrings(edited));
}

void AppModelActions::analyzeLoudness(std::int64_t limit) {
    model_.analyzeLoudness(limit);
}

void AppModelActions::performSync() {
    // The flag selects a full pass; performFullSync differs in this argument alone.
    model_.performSync(false);
}

void AppModelActions::performFullSync() {
    model_.performSync(true);
}

void AppModelActions::signInWithPasskey() {
    model_.signInWithPasskey();
}

void AppModelActions::storeForcedOffline(bool on) {
    // Only writes the setting. The live connectivity state is changed separately by
    // setConnectivityForcedOffline, so a caller that wants both must make both calls.
    model_.settings().setForcedOffline(on);
}

void AppModelActions::setConnectivityForcedOffline(bool on) {
    // Changes the connectivity object's state and leaves the stored setting as it is.
    model_.connectivity().setForcedOffline(on);
}

void AppModelActions::refreshAccount() {
    model_.refreshAccount();
}

void AppModelActions::goBack() {
    model_.goBack();
}

void AppModelActions::play(const std::vector<Track>& tracks, std::int64_t start) {
    // The nullopt keeps the current shuffle mode, where playShuffled passes true to ask for a new
    // random order.
    model_.play(tracks, start, std::nullopt);
}

void AppModelActions::playNext(const std::vector<Track>& tracks) {
    // Queue edits go straight to the playback controller, unlike play, which goes through the
    // model.
    model_.playback().playNext(tracks);
}

void AppModelActions::addToQueue(const std::vector<Track>& tracks) {
    model_.playback().addToQueue(tracks);
}

void AppModelActions::downloadTracks(const std::vector<Track>& tracks) {
    model_.downloadTracks(tracks);
}

void AppModelActions::removeDownloads(const std::vector<Track>& tracks) {
    model_.removeDownloads(tracks);
}

void AppModelActions::toggleFavorite(const Track& track) {
    model_.toggleFavorite(track);
}

void AppModelActions::addToPlaylist(const QString& playlistID, const std::vector<Track>& tracks) {
    model_.addToPlaylist(playlistID.toStdString(), tracks);
}

void AppModelActions::navigate(const Route& route) {
    model_.navigate(route);
}

void AppModelActions::toast(const QString& text, bool isError) {
    model_.toast(text, isError);
}

void AppModelActions::reveal(const std::filesystem::path& file) {
    revealer_.reveal(file);
}

void AppModelActions::playShuffled(const std::vector<Track>& tracks) {
    // Index 0 is the start in the list as given, and true turns shuffling on for this call instead
    // of keeping the queue's mode.
    model_.play(tracks, 0, true);
}

void AppModelActions::pinAlbum(const Album& album) {
    model_.pinAlbum(album);
}

void AppModelActions::unpinAlbum(const Album& album) {
    model_.unpinAlbum(album);
}

void AppModelActions::toggleAlbumFavorite(const Album& album) {
    model_.toggleAlbumFavorite(album);
}

void AppModelActions::removeUnfinishedDownloads(const std::vector<Track>& tracks) {
    model_.removeUnfinishedDownloads(tracks);
}

void AppModelActions::signInWithBrowser() {
    model_.signInWithBrowser();
}

void AppModelActions::cancelSignIn() {
    model_.cancelSignIn();
}

void AppModelActions::openVerificationURL(const QString& url) {
    model_.openVerificationURL(url.toStdString());
}

void AppModelActions::signOut() {
    model_.signOut();
}

void AppModelActions::pauseDownload(const QString& trackID) {
    model_.pauseDownload(trackID.toStdString());
}

void AppModelActions::resumeDownload(const QString& trackID) {
    model_.resumeDownload(trackID.toStdString());
}

void AppModelActions::removeDownload(const QString& trackID) {
    model_.removeDownload(trackID.toStdString());
}

void AppModelActions::retryFailedDownloads() {
    model_.retryFailedDownloads();
}

void AppModelActions::setDownloadsPaused(bool paused) {
    model_.setDownloadsPaused(paused);
}

void AppModelActions::pinLibrary() {
    model_.pinLibrary();
}

void AppModelActions::unpinLibrary() {
    model_.unpinLibrary();
}

void AppModelActions::libraryDownloadEstimate(
    std::function<void(std::int64_t needed, std::int64_t free, std::int64_t tracks)> done) {
    // Unpacks the model's estimate into three plain numbers, so the views need not know the
    // AppModel type. Unlike in createPlaylist, the callback is required: calling an empty
    // std::function throws std::bad_function_call.
    model_.libraryDownloadEstimate([done = std::move(done)](const AppModel::DownloadEstimate& estimate) {
        done(estimate.needed, estimate.free, estimate.tracks);
    });
}

void AppModelActions::removeDownloadsUnpinningLibrary(const QStringList& trackIDs) {
    model_.removeDownloadsUnpinningLibrary(standardStrings(trackIDs));
}

void AppModelActions::openFolder(const std::filesystem::path& folder) {
    // Building the URL with fromLocalFile keeps characters such as # and % part of the path;
    // parsed as URL text, "/music/A #1" would lose everything from the # on as a fragment. The
    // result of openUrl is not passed on, so the caller does not learn whether a file manager
    // opened.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

} // namespace lyrelle
