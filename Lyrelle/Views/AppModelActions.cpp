/*
 * Carries out the views' operations by forwarding each to the application model. Identifiers are
 * converted from QString to UTF-8 std::string on the way, while playlist names and URLs pass as
 * they are. Only createPlaylist reports a result, through its callback.
 */
#include "Views/AppModelActions.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Server/Connectivity.hpp"

namespace lyrelle {

AppModelActions::AppModelActions(AppModel& model, QObject* parent) : AppActions(parent), model_(model) {}

void AppModelActions::openFiles(const QList<QUrl>& urls) {
    model_.openFiles(urls);
}

namespace {

// Order and duplicates are kept, so the model gets the track list exactly as the view gave it.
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
    // The wrapper takes ownership of done, which therefore stays valid even if it is called after
    // this function has returned.
    model_.createPlaylist(name, standardStrings(trackIDs),
                          [done = std::move(done)](const std::optional<std::string>& id) {
                              // Calling an empty std::function throws, so the test lets a caller
                              // pass none. A missing id is handed on as nullopt.
                              if (done) {
                                  done(id ? std::optional(QString::fromStdString(*id)) : std::nullopt);
                              }
                          });
}

void AppModelActions::playPlaylist(const QString& playlistID) {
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

void AppModelActions::performSync() {
    model_.performSync(false);
}

void AppModelActions::signInWithPasskey() {
    model_.signInWithPasskey();
}

void AppModelActions::storeForcedOffline(bool on) {
    // Reaches the settings only. setConnectivityForcedOffline reaches the connectivity object
    // only, and neither calls the other, so a caller that wants both changed must call both.
    model_.settings().setForcedOffline(on);
}

void AppModelActions::setConnectivityForcedOffline(bool on) {
    model_.connectivity().setForcedOffline(on);
}

void AppModelActions::refreshAccount() {
    model_.refreshAccount();
}

void AppModelActions::goBack() {
    model_.goBack();
}

} // namespace lyrelle
