#include "Views/AppModelActions.hpp"

#include "Base/Log.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Server/Connectivity.hpp"

namespace lyrelle {

AppModelActions::AppModelActions(AppModel& model, QObject* parent) : AppActions(parent), model_(model) {}

// Opening files, creating playlists and signing in with a key are not in the model yet: say so
// rather than fail silently.
void AppModelActions::openFiles(const QList<QUrl>& urls) {
    Log::info("views", "opening " + std::to_string(urls.size()) + " dropped files is not available yet");
}

void AppModelActions::createPlaylist(const QString&, const QStringList&, std::function<void()> done) {
    Log::info("views", "creating a playlist is not available yet");
    if (done) {
        done();
    }
}

void AppModelActions::signInWithPasskey() {
    Log::info("views", "signing in with a security key is not available yet");
}

void AppModelActions::storeForcedOffline(bool on) {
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
